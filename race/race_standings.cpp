// The standings, the length of a timed race, the end of the race and its
// final results with the cutting penalties.
#include <algorithm>

#include "core/settings.h"
#include "race/race.h"
#include "track/gates.h"

namespace
{
// A demo rider whose history has stopped this long ago is not waited for.
constexpr int demo_rider_gone_ticks = 10 * 128;

// Farthest along first, then earliest there, then the lower slot.
bool ahead_of(const StandingsEntry &a, const StandingsEntry &b)
{
    if (a.gate_position != b.gate_position)
        return a.gate_position > b.gate_position;
    if (a.time != b.time)
        return a.time < b.time;
    return a.slot < b.slot;
}

int list_riders(StandingsEntry *list)
{
    int n = 0;
    for (int i = 0; i < slot_count; i++) {
        const RaceSlot &s = race.slots[i];
        if (!s.bike)
            continue;
        int p = s.gates.position;
        int time = p > 0 ? std::max(gate_time(s.gates, p - 1), 0) : 0;
        list[n++] = {i, p, time, 0, 0};
    }
    std::sort(list, list + n, ahead_of);
    return n;
}

int leader_laps()
{
    return race.standings_count ? laps_completed(race.slots[race.standings[0].slot].gates) : 0;
}

// The earliest time any rider of the standings passed position t, -1 for none.
int earliest_time_at(int t)
{
    int u = -1;
    for (int i = 0; i < race.standings_count; i++) {
        int time = gate_time(race.slots[race.standings[i].slot].gates, t);
        if (time >= 0 && (u < 0 || time < u))
            u = time;
    }
    return u;
}

// The race runs `extra_laps` laps past the lap during which the time ran out.
void fix_timed_length()
{
    const TrackGates &g = track_gates;
    if (race.duration_ticks <= 0 || g.checkpoint_count == 0)
        return;
    if (race.tick >= race.start_tick + race.duration_ticks / 2 && race.half_race_lap == race_laps_open)
        race.half_race_lap = leader_laps() + 1;
    int end = race.start_tick + race.duration_ticks;
    if (race.tick < end)
        return;
    int h = leader_laps() - 1;
    for (int o = h < 1 ? 1 : std::min(race.race_laps, h);; o++) {
        int u = earliest_time_at(g.first_count + g.normal_count * (o - 1) - 1);
        if (u < 0)
            return;
        if (u >= end) {
            race.race_laps = std::min(race.race_laps, o + race.extra_laps);
            return;
        }
        race.race_laps = std::max(race.race_laps, o + race.extra_laps + 1);
    }
}

bool may_be_ignored(int slot)
{
    const RaceSlot &s = race.slots[slot];
    if (s.kind == slot_local)
        return race_warmup();
    if (race.online)
        return slot != race.local_slot && race_seams.state_age_ticks && race_seams.state_age_ticks(slot) >= 128;
    if (s.kind != slot_replayed)
        return false; // robots are waited for
    int newest = race_seams.newest_state_tick ? race_seams.newest_state_tick(slot) : -1;
    return newest < 0 || newest < race.tick - demo_rider_gone_ticks;
}

bool race_over()
{
    if (race.standings_count == 0 || track_gates.checkpoint_count == 0)
        return false;
    for (int i = 0; i < race.standings_count; i++) {
        int slot = race.standings[i].slot;
        if (!is_finished(slot) && !may_be_ignored(slot))
            return false;
    }
    return true;
}

// Laps go before time: a penalty longer than the rider's best lap costs
// whole laps while there are laps to lose.
StandingsEntry penalised(StandingsEntry e)
{
    const TrackGates &g = track_gates;
    const GateProgress &p = race.slots[e.slot].gates;
    int penalty = cutting_penalty(p);
    int b = best_lap_number(p);
    if (b >= 2) {
        int a = lap_ticks(p, b);
        while (a > 0 && a < penalty && e.gate_position > g.first_count) {
            e.gate_position -= g.normal_count;
            e.laps_lost++;
            penalty -= a;
        }
    }
    e.penalty = penalty;
    e.time += penalty;
    return e;
}

void build_final_results()
{
    int n = list_riders(race.final_results);
    for (int i = 0; i < n; i++)
        race.final_results[i] = penalised(race.final_results[i]);
    std::sort(race.final_results, race.final_results + n, ahead_of);
    race.final_count = n;
}
} // namespace

void update_standings()
{
    if (race.results_final)
        return;
    race.standings_count = list_riders(race.standings);
    fix_timed_length();
    if (!race_over())
        return;
    build_final_results();
    // A demo rewound past the finish ends again; its results are kept once.
    bool first = !race.results_rewound;
    if (first && race.final_count > 0 && is_finished(race.final_results[0].slot) && race_seams.write_results)
        race_seams.write_results();
    race.results_final = true;
    if (first && race_seams.report_series)
        race_seams.report_series();
}

// The previous or next rider in the standings, stopping at the ends. The
// player's own view is kept unless spying is on, or the server has not placed
// him yet (he only watches then).
void change_viewed_rider(int direction)
{
    if (app.viewed_slot == race.local_slot && !settings.spy && !race_warmup())
        return;
    int n = race.standings_count;
    if (n == 0)
        return;
    int at = -1;
    for (int i = 0; i < n; i++)
        if (race.standings[i].slot == app.viewed_slot)
            at = i;
    int next = at < 0 ? 0 : std::clamp(at + (direction < 0 ? -1 : 1), 0, n - 1);
    app.viewed_slot = race.standings[next].slot;
}
