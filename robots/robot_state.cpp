// Per-slot robot records, the personalities, and the line points kept in the
// bike's growable arrays.
#include <cstring>

#include "core/alloc.h"
#include "core/app.h"
#include "core/messages.h"
#include "race/race.h"
#include "robots/robot.h"

// Keeps one robot record for each race slot and ties it to the bike now in that slot. robot_rider
// rebuilds the record when the slot holds another bike, taking the personality that
// note_robot_personality left there, so the note has to come first. robot_of finds a record from
// the bike without building one. The remaining functions treat a bike's growable array as
// LinePoint values moved as raw bytes, with their count and capacity held in BikeArray.
const Personality personalities[personality_count] = {
    {"empty", 0, 0, 0, 0, 0},       {"vilo", 0, 0, 1, 0.2f, 0.4f},   {"quenta", 2, 1, 10, 0.2f, 0.4f},
    {"sabo", 1, 0, 10, 0.0f, 0.1f}, {"tester", 3, 3, 1, 0.2f, 0.4f},
};

static RobotRider riders[slot_count];
// The roster row's personality for a robot about to be built in the slot.
static int pending_personality[slot_count];

void note_robot_personality(int slot, int personality)
{
    pending_personality[slot] = personality;
}

RobotRider &robot_rider(int slot)
{
    RobotRider &r = riders[slot];
    const RaceSlot &s = race.slots[slot];
    // The bike's address alone decides whether the record is still good, so forget_robot_riders
    // has to run before a new bike can take an old one's memory.
    if (r.bike == s.bike)
        return r;
    r = {};
    r.bike = s.bike;
    if (s.kind == slot_robot) {
        // A noted 0 counts as nothing noted and gives entry 1.
        r.personality = pending_personality[slot] > 0 ? pending_personality[slot] : 1;
        if (app.flags.practice)
            r.personality = personality_index("tester");
    }
    r.seen_position = s.gates.position;
    r.seen_tick = race.tick;
    r.last_limit_tick = -1000000;
    return r;
}

RobotRider *robot_of(const Bike *bike)
{
    if (!bike || bike->slot < 0 || bike->slot >= slot_count || riders[bike->slot].bike != bike)
        return nullptr;
    return &riders[bike->slot];
}

void forget_robot_riders()
{
    for (RobotRider &r : riders)
        r = {};
    for (int &p : pending_personality)
        p = 0;
}

int personality_index(const char *name)
{
    // Entry 0 is skipped because 0 is the answer for a null or unknown name.
    for (int i = 1; i < personality_count; i++)
        if (name && strcmp(personalities[i].name, name) == 0)
            return i;
    return 0;
}

void set_personality(Bike *bike, const char *name)
{
    RobotRider *r = robot_of(bike);
    if (!r)
        return;
    int i = personality_index(name);
    if (i == 0) {
        log_printf("auto pilot personality '%s' not found\n", name ? name : "");
        i = 1;
    }
    r->personality = i;
}

LinePoint *array_points(BikeArray &a)
{
    return static_cast<LinePoint *>(a.data);
}

const LinePoint *array_points(const BikeArray &a)
{
    return static_cast<const LinePoint *>(a.data);
}

void push_point(BikeArray &a, const LinePoint &p)
{
    if (a.count >= a.capacity || !a.data) {
        // Capacity goes 16, 32, 64 and so on; growing may move the data, so pointers taken earlier
        // from array_points no longer hold.
        int capacity = a.capacity > 0 ? a.capacity * 2 : 16;
        void *grown = reallocate(a.data, static_cast<size_t>(capacity) * sizeof(LinePoint));
        if (!grown)
            fatal_out_of_memory();
        a.data = grown;
        a.capacity = capacity;
    }
    array_points(a)[a.count++] = p;
}

void drop_points(BikeArray &a, int count)
{
    if (count >= a.count) {
        a.count = 0;
        return;
    }
    if (count <= 0)
        return;
    // With 10 points and a count of 3, the last 7 move to the front; the ranges overlap, hence
    // memmove.
    memmove(a.data, array_points(a) + count, sizeof(LinePoint) * (a.count - count));
    a.count -= count;
}

void clear_points(BikeArray &a)
{
    a.count = 0;
}

BikeArray &robot_points(Bike *bike)
{
    return bike->arrays[robot_points_array];
}

const BikeArray &robot_points(const Bike *bike)
{
    return bike->arrays[robot_points_array];
}

int &driven_line(Bike *bike, int segment)
{
    return bike->robot_state[fold_segment(segment) & 3];
}

void clear_driven_lines(Bike *bike)
{
    for (int &id : bike->robot_state)
        id = 0;
}
