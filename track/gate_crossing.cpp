/*
 * Moves a rider through an open-ended sequence of gate positions: a point is tested against a few
 * positions around the next one, and a hit records the tick and sets the position just past it.
 * Lap counts, lap times and the place in the lap are worked out from that position and the
 * recorded ticks, using the lap lists in the global track_gates.
 */
#include <cstring>

#include "core/alloc.h"
#include "core/app.h"
#include "core/messages.h"
#include "track/gates.h"

bool inside_gate(const TimingGate &c, float x, float z)
{
    float dx = x - c.position[0], dz = z - c.position[2];
    return dx * dx + dz * dz <= c.radius * c.radius && dx * c.direction[0] + dz * c.direction[2] >= 0;
}

static bool unreached(const GateProgress &p, int g)
{
    return g >= p.time_count || p.times[g] == -1;
}

// Offset -1, the gate just passed, is never examined: a rider lingering in its
// area must not re-stamp its time.
int find_gate_crossing(const GateProgress &p, float x, float z)
{
    if (track_gates.checkpoint_count == 0 || p.finished)
        return -1;
    static const int offsets[] = {-3, -2, 0, 1, 2};
    bool skipped = false;
    for (int i : offsets) {
        int g = p.position + i;
        if (g < 0)
            continue;
        bool open = unreached(p, g);
        // Going back is allowed only to repair a gap. With position 7 the scan looks at 4 and 5
        // first, and a hit on 5 counts only if 4 or 5 has no time yet.
        skipped = skipped || open;
        if (inside_gate(track_gates.checkpoints[gate_checkpoint(g)], x, z)) {
            if (i < 0 && !skipped)
                continue;
            return g;
        }
        // Nothing beyond a lap end the rider has not passed can be taken.
        if (open && is_lap_end(g))
            return -1;
    }
    return -1;
}

static bool reserve_times(GateProgress *p, int count)
{
    if (count <= p->time_capacity)
        return true;
    int capacity = p->time_capacity ? p->time_capacity : 16;
    while (capacity < count)
        capacity *= 2;
    void *block = reallocate(p->times, sizeof(int) * capacity);
    if (!block)
        return false;
    p->times = static_cast<int *>(block);
    p->time_capacity = capacity;
    return true;
}

void stamp_gate_passage(GateProgress *p, int g, int now)
{
    if (!reserve_times(p, g + 1))
        fatal_out_of_memory();
    // Positions jumped over get -1, which unreached and lap_ticks take as no time.
    while (p->time_count <= g)
        p->times[p->time_count++] = -1;
    p->times[g] = now;
    // This can lower the position: from 7, a hit on 5 leaves 6, and times stored beyond it stay.
    p->position = g + 1;
}

int update_gate_crossing(GateProgress *p, float x, float z, int now)
{
    int g = find_gate_crossing(*p, x, z);
    if (g < 0)
        return -1;
    stamp_gate_passage(p, g, now);
    return g;
}

void set_gate_position(GateProgress *p, int a)
{
    if (a < 0)
        a = 0;
    if (a < p->position)
        p->finished = 0;
    // Times from a on must go, or find_gate_crossing would take those gates as already reached.
    if (p->time_count > a)
        p->time_count = a;
    p->position = a;
}

void free_gate_progress(GateProgress *p)
{
    release(p->times);
    *p = {};
}

int laps_completed(const GateProgress &p)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0 || p.position < g.first_count)
        return 0;
    // With F = 5 and N = 4, position 5 gives 1 lap, 8 still 1 and 9 gives 2.
    return (p.position - g.first_count) / g.normal_count + 1;
}

int gate_time(const GateProgress &p, int s)
{
    return s >= 0 && s < p.time_count ? p.times[s] : -1;
}

int lap_ticks(const GateProgress &p, int a, int start_tick)
{
    const TrackGates &g = track_gates;
    int done = laps_completed(p);
    if (a < 0)
        a = done;
    if (a < 1 || a > done)
        return 0;
    // A lap runs from the last gate of the lap before to its own last gate. With F = 5 and N = 4,
    // lap 2 is the time at position 8 minus the time at position 4.
    int start = a == 1 ? start_tick : gate_time(p, g.first_count + g.normal_count * (a - 2) - 1);
    int end = gate_time(p, g.first_count + g.normal_count * (a - 1) - 1);
    if (start < 0 || end < 0)
        return 0;
    return end - start;
}

float lap_time(const GateProgress &p, int a, int start_tick)
{
    return static_cast<float>(lap_ticks(p, a, start_tick) * tick_seconds);
}

int lap_index(const GateProgress &p)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0)
        return 0;
    if (p.position >= g.first_count)
        return (p.position - g.first_count) % g.normal_count + 1;
    return p.position;
}
