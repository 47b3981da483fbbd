// Race control. The server never steps the riders' bikes, but every rider
// sends his frame position 32 times a second, so the server can tell where
// he was at any tick within what a bike can ride between two of his states.
// A passage is taken only when the states before and after its tick both
// reach the gate at that speed; a scripted client that reports passages
// without riding through the gates, or stamps them in the past, is refused.
//
// The bounds are far beyond anything ridden, so that an honest rider on a
// poor link is never refused: lost states only widen the window, and a
// passage whose later state is still on its way waits for it.
#include "server/server_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/race.h"
#include "replay/rider_state.h"
#include "sim/bike.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
// No bike reaches this (170 mph); a fall from the highest jump lands at a
// third of it. Between two states a rider is within this of both.
constexpr float passage_speed = 250; // ft/s
// States that move a rider faster than this are no riding at all: the game
// puts back a bike the solver flings faster than this before it sends it.
constexpr float impossible_speed = 1000; // ft/s
// The frame is a few feet behind the front wheel that crosses the gate
// line, and the gate stamp and the state may be a tick apart.
constexpr float reach_feet = 10;
// Where the game puts a rider back: beside the gate he passed last (up to
// 20 ft along it), 15 ft before the first gate, or on his grid place.
constexpr float put_back_feet = 30;
constexpr float first_gate_run_up = 15;
// States kept for judging; a passage stamped longer than `passage_age`
// before the rider's newest state cannot be checked and is refused. The
// reliable items of a poor link come well within it.
constexpr int history_ticks = 24 * 128;
constexpr int passage_age_ticks = 20 * 128;
// A passage waits this long (server ticks) for a state at or after its tick.
constexpr int pending_wait_ticks = 2 * 128;
constexpr size_t max_pending = 32;
// A passage may be stamped this far past the server's clock: the client's
// clock follows the server's through the network delay.
constexpr int lead_ticks = 4 * 128;
constexpr int strikes_to_disqualify = 5;
// Moving less than this is standing still (a bike at rest sways).
constexpr float idle_move_feet = 10;
constexpr int log_every_ticks = 10 * 128;
constexpr double warn_every_seconds = 5;

RiderJudgement &judgement(int slot)
{
    RiderJudgement &j = server.judgement[slot];
    if (j.race != server.race_id) {
        j = RiderJudgement{};
        j.race = server.race_id;
    }
    return j;
}

void frame_position(const RiderState &s, float *x, float *z)
{
    float size = terrain.world_size;
    *x = static_cast<float>(get_fraction(s.bytes + state_frame_position, 3) * size);
    *z = static_cast<float>(get_fraction(s.bytes + state_frame_position + 6, 3) * size);
}

float feet(float x0, float z0, float x1, float z1)
{
    return std::hypot(x1 - x0, z1 - z0);
}

bool near_checkpoint(int position, float x, float z, float within)
{
    if (track_gates.checkpoint_count == 0 || position < 0)
        return false;
    const TimingGate &c = track_gates.checkpoints[gate_checkpoint(position)];
    return feet(c.position[0], c.position[2], x, z) <= c.radius + within;
}

// Whether a jump lands where the game puts riders back on the course.
bool put_back_place(int slot, float x, float z)
{
    int p = race.slots[slot].gates.position;
    for (int g = std::max(p - 4, 0); g <= p + 8; g++)
        if (near_checkpoint(g, x, z, put_back_feet))
            return true;
    if (near_checkpoint(0, x, z, put_back_feet + first_gate_run_up))
        return true;
    int gate = server.clients[slot].start_gate;
    if (gate == no_slot)
        return false;
    GridPlace g = grid_position(gate, terrain.world_size);
    return feet(g.x, g.z, x, z) <= put_back_feet;
}

void log_about(int slot, const char *what, const char *reason)
{
    RiderJudgement &j = judgement(slot);
    if (j.logged_tick != 0 && server.tick - j.logged_tick < log_every_ticks) {
        j.unlogged++;
        return;
    }
    server_log("Client %d: %s refused: %s (%d refused in all, %d since the last line)", slot, what, reason, j.strikes,
               j.unlogged);
    j.logged_tick = server.tick;
    j.unlogged = 0;
}

void tell(int slot, const std::string &text)
{
    if (server.clients[slot].phase >= phase_joining)
        queue_to_client(slot, {item_text, 0, text, {}, {}});
}

void disqualify(int slot, const char *reason)
{
    RiderJudgement &j = judgement(slot);
    j.disqualified = j.set_aside = true;
    const RaceSlot &s = race.slots[slot];
    server_log("Client %d (number %s) is disqualified from race %u: %s", slot, s.bike ? s.bike->resources.number : "?",
               server.race_id, reason);
    // Back to no gates: what he was given never leads the standings.
    set_slot_gate_position(slot, 0);
    update_standings();
    tell(slot, std::string("Race control: you are disqualified from this race (") + reason + ")");
}

// A refused passage or an impossible state: logged, the rider warned, and
// disqualified when it keeps happening. Only a running race counts.
void strike(int slot, const char *what, const char *reason)
{
    RiderJudgement &j = judgement(slot);
    if (j.disqualified)
        return;
    j.strikes++;
    log_about(slot, what, reason);
    if (j.strikes >= strikes_to_disqualify) {
        disqualify(slot, reason);
        return;
    }
    if (j.warned_time == 0 || server.clock - j.warned_time >= warn_every_seconds) {
        j.warned_time = server.clock;
        tell(slot, std::string("Race control: ") + what + " not accepted (" + reason + ")");
    }
}

// A state of his that can have been at the gate by that tick.
bool reaches(const JudgedState &s, int position, int time)
{
    float travel = passage_speed * static_cast<float>(std::abs(time - s.tick)) / 128;
    return near_checkpoint(position, s.x, s.z, reach_feet + travel);
}

// Why a passage is not believed, null when it is; `waited` says that it may
// be judged without a state after it.
const char *passage_fault(int slot, const JudgedPassage &p, bool waited, bool *undecided)
{
    RiderJudgement &j = judgement(slot);
    *undecided = false;
    if (p.time < j.last_time)
        return "stamped before his last passage";
    if (j.states.empty())
        return "none of his states to check it against";
    if (p.time < j.states.back().tick - passage_age_ticks || p.time < j.states.front().tick)
        return "stamped long before his latest state";
    auto after = std::lower_bound(j.states.begin(), j.states.end(), p.time,
                                  [](const JudgedState &s, int t) { return s.tick < t; });
    if (after == j.states.end() && !waited) {
        *undecided = true;
        return nullptr;
    }
    const JudgedState *before = after != j.states.end() && after->tick == p.time ? &*after
                                : after != j.states.begin()                      ? &*(after - 1)
                                                                                 : nullptr;
    if (!before || !reaches(*before, p.position, p.time))
        return "his states do not bring him to that gate";
    if (after != j.states.end() && !after->put_back && !reaches(*after, p.position, p.time))
        return "his states do not bring him to that gate";
    return nullptr;
}

void describe(char *out, size_t room, const JudgedPassage &p)
{
    snprintf(out, room, "gate passage %d at tick %d", p.position, p.time);
}

// Takes or refuses the waiting passages in order, as far as the states allow.
void judge_pending(int slot)
{
    RiderJudgement &j = judgement(slot);
    while (!j.pending.empty()) {
        JudgedPassage p = j.pending.front();
        if (!race_takes_passages(slot)) {
            j.pending.pop_front(); // the race is not running, or he is done: nothing to take
            continue;
        }
        bool waited = server.tick - p.arrived >= pending_wait_ticks, undecided = false;
        const char *fault = passage_rule_fault(slot, p.position, p.time);
        if (!fault)
            fault = passage_fault(slot, p, waited, &undecided);
        if (undecided)
            return;
        j.pending.pop_front();
        if (!fault) {
            j.last_time = p.time;
            take_gate_passage(slot, p.position, p.time);
            queue_to_race({item_gates, server.race_id, "", {{slot, p.position, p.time}}, {}}, slot);
            continue;
        }
        char what[64];
        describe(what, sizeof what, p);
        strike(slot, what, fault);
    }
}

void set_aside(int slot, bool aside, const char *why)
{
    RiderJudgement &j = judgement(slot);
    if (j.set_aside == aside)
        return;
    j.set_aside = aside;
    server_log(aside ? "Client %d no longer holds the race: %s" : "Client %d rides again%s", slot, aside ? why : "");
}
} // namespace

void judge_gate_passage(int slot, const ReliableItem &item)
{
    RiderJudgement &j = judgement(slot);
    const GatePassage &g = item.passages[0];
    JudgedPassage p{g.position, g.time, server.tick};
    if (j.disqualified || !race_takes_passages(slot))
        return;
    if (j.pending.size() >= max_pending) {
        char what[64];
        describe(what, sizeof what, p);
        strike(slot, what, "too many passages at once");
        return;
    }
    j.pending.push_back(p);
    judge_pending(slot);
}

void judge_state(int slot)
{
    RiderJudgement &j = judgement(slot);
    const ServerClient &c = server.clients[slot];
    JudgedState s{c.state_tick, 0, 0, false};
    frame_position(c.state, &s.x, &s.z);
    bool counts = server.phase == race_running && race.slots[slot].bike;
    if (s.tick > server.tick + lead_ticks) {
        if (counts)
            strike(slot, "state", "stamped ahead of the race clock");
        return;
    }
    if (!j.states.empty()) {
        const JudgedState &last = j.states.back();
        if (s.tick <= last.tick)
            return;
        float speed = feet(last.x, last.z, s.x, s.z) * 128 / static_cast<float>(s.tick - last.tick);
        if (speed > passage_speed) {
            s.put_back = put_back_place(slot, s.x, s.z);
            if (!s.put_back && speed > impossible_speed && counts)
                strike(slot, "state", "it moves him faster than any bike");
        }
    }
    if (j.states.empty() || feet(j.anchor_x, j.anchor_z, s.x, s.z) > idle_move_feet) {
        j.anchor_x = s.x, j.anchor_z = s.z;
        j.moved_tick = server.tick;
    }
    j.states.push_back(s);
    while (j.states.front().tick < s.tick - history_ticks)
        j.states.pop_front();
    judge_pending(slot);
}

void judge_race_tick()
{
    if (server.phase != race_running || server.tick % 16 != 0)
        return;
    if (server.first_finish_tick == 0) {
        for (int s = 0; s < slot_count; s++) {
            if (race.slots[s].bike && race.slots[s].gates.finished && !rider_disqualified(s)) {
                server.first_finish_tick = server.tick;
                server_log("Race %u: the winner is in; the others have %.0f seconds to finish", server.race_id,
                           server.config.finish_time);
                break;
            }
        }
    }
    bool out_of_time = server.first_finish_tick != 0 &&
                       server.tick >= server.first_finish_tick + static_cast<int>(server.config.finish_time * 128);
    int idle_ticks = static_cast<int>(server.config.idle_time * 128);
    bool changed = false;
    for (int s = 0; s < slot_count; s++) {
        if (!race.slots[s].bike)
            continue;
        RiderJudgement &j = judgement(s);
        if (!j.pending.empty())
            judge_pending(s);
        if (j.disqualified || race.slots[s].gates.finished)
            continue;
        bool was = j.set_aside;
        if (out_of_time)
            set_aside(s, true, "out of time after the winner");
        else
            set_aside(s, server.tick - std::max(j.moved_tick, server.start_tick) > idle_ticks, "standing still");
        changed = changed || was != j.set_aside;
    }
    if (changed)
        update_standings();
}

void clear_judgement(int slot)
{
    server.judgement[slot] = RiderJudgement{};
    server.judgement[slot].race = server.race_id;
}

bool rider_set_aside(int slot)
{
    const RiderJudgement &j = server.judgement[slot];
    return j.race == server.race_id && j.set_aside;
}

bool rider_disqualified(int slot)
{
    const RiderJudgement &j = server.judgement[slot];
    return j.race == server.race_id && j.disqualified;
}
