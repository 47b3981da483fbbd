// The rules that turn gate passages into a finish, lapped riders, best laps,
// cutting penalties and gaps. They read only the gate sequences and the
// standings, so they can be tested on constructed progress.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/race.h"
#include "sim/bike.h"
#include "track/gates.h"

LappedRule lapped_rule;

namespace
{
// Below this much time on the stretch the rider is never lapped (ticks).
constexpr int lapped_margin_ticks = 10 * 128;
constexpr int no_sample_average_ticks = 60 * 128;

void mark_finished(RaceSlot &s)
{
    s.gates.finished = 1;
    s.bike->finished = 1;
}

// The lap-end position of the race's last lap.
int final_lap_end()
{
    const TrackGates &g = track_gates;
    if (race.race_laps == 0)
        return 0;
    return g.first_count + (race.race_laps - 1) * g.normal_count - 1;
}

const RaceSlot *leader()
{
    if (race.standings_count == 0)
        return nullptr;
    const RaceSlot &s = race.slots[race.standings[0].slot];
    return s.bike ? &s : nullptr;
}

// A time trial goes on lap after lap; nobody finishes it.
bool finish_possible()
{
    return track_gates.checkpoint_count > 0 && !race.time_trial;
}

// The time at position s, the start for s = -1.
int time_or_start(const GateProgress &p, int s)
{
    return s < 0 ? race.start_tick : gate_time(p, s);
}

bool reached_all(const GateProgress &p, int s, int e)
{
    if (e >= p.position)
        return false;
    for (int q = s; q <= e; q++)
        if (time_or_start(p, q) < 0)
            return false;
    return true;
}

// The lowest position from which the gate sequence repeats lap after lap:
// the first lap's end counts when it is the same checkpoint as a normal
// lap's end.
int repeat_base()
{
    const TrackGates &g = track_gates;
    int first_end = g.first_count - 1;
    if (first_end >= 0 && gate_checkpoint(first_end) == gate_checkpoint(first_end + g.normal_count))
        return first_end;
    return g.first_count;
}

bool lapped_recently(int slot)
{
    int p = race.slots[slot].gates.position;
    for (int s = p - 3; s <= p; s++)
        if (s >= 1 && is_lapped(slot, s))
            return true;
    return false;
}

bool history_covers_now(int slot)
{
    if (!race_seams.newest_state_tick)
        return false;
    int newest = race_seams.newest_state_tick(slot);
    return newest >= 0 && newest >= race.tick - 128;
}
} // namespace

bool race_warmup()
{
    return race.online && race.start_gate == no_slot;
}

bool is_finished(int slot)
{
    RaceSlot &s = race.slots[slot];
    if (!s.bike || !finish_possible())
        return false;
    if (s.gates.finished)
        return true;
    const TrackGates &g = track_gates;
    int final = final_lap_end();
    const RaceSlot *first = leader();
    if (!first || first->gates.position <= final)
        return false;
    int t = gate_time(first->gates, final);
    if (t < 0)
        return false;
    int p = s.gates.position;
    int e = p >= g.first_count ? g.first_count + g.normal_count * ((p - g.first_count) / g.normal_count) - 1 : 0;
    if (gate_time(s.gates, e) < t)
        return false;
    mark_finished(s);
    return true;
}

void finish_at_lap_end(int slot)
{
    RaceSlot &s = race.slots[slot];
    if (!s.bike || s.gates.finished || !finish_possible())
        return;
    const RaceSlot *first = leader();
    if ((first && first->gates.position > final_lap_end()) || laps_completed(s.gates) >= race.race_laps)
        mark_finished(s);
}

int lap_ticks(const GateProgress &p, int a)
{
    return a < 1 ? 0 : lap_ticks(p, a, race.start_tick);
}

// Lap 1 starts from standing and never counts.
int best_lap_number(const GateProgress &p)
{
    int best = 0, best_ticks = 0;
    for (int a = 2; a <= laps_completed(p); a++) {
        int t = lap_ticks(p, a);
        if (t > 0 && (best == 0 || t < best_ticks))
            best = a, best_ticks = t;
    }
    return best;
}

bool is_lapped(int slot, int s)
{
    if (s < 1 || race.standings_count < 2 || race.tick < race.start_tick + lapped_margin_ticks)
        return false;
    const GateProgress &p = race.slots[slot].gates;
    int b = race.start_tick;
    for (int q = s - 1; q >= s - 3 && q >= 0; q--)
        if (gate_time(p, q) >= 0) {
            b = gate_time(p, q);
            break;
        }
    int c = race.tick;
    for (int q = s; q < p.position; q++)
        if (gate_time(p, q) >= 0) {
            c = gate_time(p, q);
            break;
        }
    // The front runner's time on the same stretch.
    int d = -1;
    for (int i = 0; i < race.standings_count && race.standings[i].gate_position > s; i++) {
        const GateProgress &o = race.slots[race.standings[i].slot].gates;
        if (gate_time(o, s - 1) >= 0 && gate_time(o, s) >= 0) {
            d = gate_time(o, s) - gate_time(o, s - 1);
            break;
        }
    }
    if (d < 0)
        return false;
    return c * tick_seconds >= b * tick_seconds + lapped_rule.scale * d * tick_seconds + lapped_rule.bias;
}

bool collisions_off(int slot)
{
    if (!slot_has_bike(slot))
        return true;
    if (race_warmup() && slot != app.viewed_slot)
        return true;
    const RaceSlot &s = race.slots[slot];
    if (s.kind != slot_replayed)
        return false;
    if (!history_covers_now(slot))
        return true;
    if (!race.online || slot == race.local_slot)
        return false;
    if (race_seams.state_age_ticks && race_seams.state_age_ticks(slot) >= 128)
        return true;
    if (is_finished(slot) || lapped_recently(slot))
        return true;
    int local = race.local_slot;
    return slot_has_bike(local) && !race.slots[local].gates.finished && race.slots[local].gates.position > 0 &&
           lapped_recently(local);
}

int field_average_ticks(int s, int e)
{
    const TrackGates &g = track_gates;
    int base = repeat_base();
    int step = s >= base && g.normal_count > 0 ? g.normal_count : 0;
    int first = step ? s - (s - base) / step * step : s;
    long long sum = 0;
    int samples = 0;
    for (int i = 0; i < race.standings_count; i++) {
        const GateProgress &p = race.slots[race.standings[i].slot].gates;
        for (int a = first; e - s + a < p.position; a += step) {
            if (reached_all(p, a, e - s + a)) {
                sum += time_or_start(p, e - s + a) - time_or_start(p, a);
                samples++;
            }
            if (!step)
                break;
        }
    }
    return samples ? static_cast<int>(sum / samples) : no_sample_average_ticks;
}

// After a run of skipped positions, the stretch from the last gate reached
// before it to the first reached after it must have taken at least the
// field's average plus a second; what it was quicker is added.
int cutting_penalty(const GateProgress &p)
{
    int penalty = 0, run = 0;
    int last_time = race.start_tick;
    for (int u = 0; u < p.position; u++) {
        int r = gate_time(p, u);
        if (r < 0) {
            run++;
            continue;
        }
        if (run > 0) {
            int v = field_average_ticks(u - run - 1, u) + 128;
            if (r - last_time < v)
                penalty += v - (r - last_time);
            run = 0;
        }
        last_time = r;
    }
    return penalty;
}

float standings_gap(const StandingsEntry *list, int count, int i)
{
    int j = i == 0 ? 1 : i - 1;
    if (i < 0 || i >= count || j >= count)
        return 0;
    const StandingsEntry &a = list[i], &b = list[j];
    int ta = a.time, tb = b.time;
    if (a.gate_position != b.gate_position) {
        int pos = std::min(a.gate_position, b.gate_position) - 1;
        ta = gate_time(race.slots[a.slot].gates, pos);
        tb = gate_time(race.slots[b.slot].gates, pos);
    }
    if (ta < 1 || tb < 1)
        return 0;
    return static_cast<float>((ta - tb) * tick_seconds);
}

std::string race_length_text()
{
    char text[64];
    int minutes = static_cast<int>(std::lround(race.duration_ticks / (128.0 * 60)));
    if (race.duration_ticks > 0 && race.extra_laps > 0)
        snprintf(text, sizeof text, "%d minutes + %d laps", minutes, race.extra_laps);
    else if (race.duration_ticks > 0)
        snprintf(text, sizeof text, "%d minutes", minutes);
    else
        snprintf(text, sizeof text, race.extra_laps == 1 ? "%d lap" : "%d laps", race.extra_laps);
    return text;
}

void set_slot_gate_position(int slot, int a)
{
    RaceSlot &s = race.slots[slot];
    set_gate_position(&s.gates, a);
    if (s.bike) {
        s.bike->finished = s.gates.finished;
        s.bike->settled = 0;
    }
}
