#include "replay/history.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "race/race.h"
#include "sim/pose.h"

StateHistory history = {.format = 5};

namespace
{
int previous(int i)
{
    return (i + history_length - 1) % history_length;
}
int next(int i)
{
    return (i + 1) % history_length;
}

bool slot_in_range(int slot)
{
    return slot >= 0 && slot < slot_count;
}

// Which two entries frame tick t: A older, B newer (B may equal A).
bool choose_entries(int slot, int t, int *a, int *b)
{
    const int *ticks = history.ticks[slot];
    int head = history.head[slot];
    if (ticks[head] == history_no_tick)
        return false;
    int i = head, steps = 0;
    while (steps < history_length && ticks[i] >= t) {
        i = previous(i);
        steps++;
    }
    if (steps == 0) { // even the newest record is older than t
        *b = head;
        *a = ticks[previous(head)] != history_no_tick ? previous(head) : head;
    } else if (steps < history_length && ticks[i] != history_no_tick) {
        *a = i;
        *b = next(i);
    } else { // every record is at or after t: start from the oldest
        *a = next(i);
        *b = steps > 1 ? next(*a) : *a;
    }
    return true;
}
} // namespace

void reset_history(int slot)
{
    memset(history.states[slot], 0, sizeof history.states[slot]);
    std::fill(history.ticks[slot], history.ticks[slot] + history_length, history_no_tick);
    history.head[slot] = 0;
    history.count[slot] = 0;
}

void reset_histories()
{
    for (int slot = 0; slot < slot_count; slot++)
        reset_history(slot);
}

void add_state_to_history(int slot, const RiderState &state, int tick)
{
    if (!slot_in_range(slot)) {
        show_message("add_state_to_history: slot out of range");
        return; // nothing to store it in
    }
    if (tick < 0)
        return; // -1 marks an empty entry; only a damaged demo sends these
    int *ticks = history.ticks[slot];
    RiderState *states = history.states[slot];
    int head = history.head[slot];
    int i = head, steps = 0;
    while (steps < history_length && ticks[i] > tick) {
        i = previous(i);
        steps++;
    }
    if (steps < history_length && ticks[i] == tick)
        return;
    // Entries newer than the record move one place towards the head; the
    // oldest entry, just past the new head, is overwritten when the ring is
    // full. When every entry is newer, that oldest place is the record's own.
    int new_head = next(head);
    int to = new_head;
    for (int k = 0; k < std::min(steps, history_length - 1); k++) {
        int from = previous(to);
        ticks[to] = ticks[from];
        states[to] = states[from];
        to = from;
    }
    ticks[to] = tick;
    states[to] = state;
    history.head[slot] = new_head;
    history.count[slot] = std::min(history.count[slot] + 1, history_length);
}

bool history_pose(int slot, int tick, HistoryPose *out)
{
    if (!slot_in_range(slot))
        return false;
    int t = std::max(tick, 0), a, b;
    if (!choose_entries(slot, t, &a, &b))
        return false;
    const int *ticks = history.ticks[slot];
    int ta = ticks[a], tb = ticks[b];
    out->older = history.states[slot][a];
    out->older_tick = ta;
    if (ta < t && ta != tb) {
        int n = tb - ta;
        int target = static_cast<int>(std::min<long long>(static_cast<long long>(tb) + history_extrapolation_ticks, t));
        out->newer = history.states[slot][b];
        out->newer_tick = tb;
        out->span = n;
        if (target != tb)
            interpolate_rider_state(&out->pose, out->older, out->newer, static_cast<double>(target - ta) / n,
                                    history.format);
        else
            out->pose = out->newer;
        return true;
    }
    // One record alone: the rider stands still in it.
    out->pose = out->newer = out->older;
    out->newer_tick = ta;
    out->span = 1;
    return true;
}

void pose_from_history(int slot, int tick)
{
    Bike *bike = slot_bike(slot);
    HistoryPose p;
    if (!bike || !history_pose(slot, tick, &p))
        return;
    pose_from_states(bike, p.pose.bytes, p.older.bytes, p.newer.bytes, p.span, history.format);
}

void pose_replayed_riders(int tick)
{
    for (int slot = 0; slot < slot_count; slot++)
        if (race.slots[slot].bike && race.slots[slot].kind == slot_replayed)
            pose_from_history(slot, tick);
}

int history_newest_tick(int slot)
{
    return slot_in_range(slot) ? history.ticks[slot][history.head[slot]] : history_no_tick;
}
