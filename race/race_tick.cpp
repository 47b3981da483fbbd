// One tick of the whole race, in the fixed order that demos and the
// determinism of robot races rely on.
#include <algorithm>
#include <vector>

#include "race/race.h"
#include "race/race_scenery.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/step.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

// Holds the race state and advances it one tick at a time. race_tick poses replayed riders first,
// collides the other bikes, steps the physics world, and only then runs each bike's own step and
// gate check. A crossing found there re-sorts the standings at once. Hooks in race_seams are
// optional, and an empty one is skipped. The collision lists are shared scratch, refilled on every
// tick.
Race race;
std::mt19937 race_random;
RaceSeams race_seams;

namespace
{
// Kept between ticks to spare an allocation per tick.
std::vector<Bike *> order;
std::vector<float> speeds;
std::vector<BikeBounds> bounds;

// Fastest first; equal speeds keep the slot order.
void sort_fastest_first()
{
    std::vector<size_t> idx(order.size());
    for (size_t i = 0; i < idx.size(); i++)
        idx[i] = i;
    // Indices are sorted rather than bikes, because speeds is matched to order by position. Speeds
    // 20, 35, 20 give indices 1, 0, 2; an unstable sort could swap the tied bikes and change the
    // order in which pairs collide.
    std::stable_sort(idx.begin(), idx.end(), [](size_t a, size_t b) { return speeds[a] > speeds[b]; });
    std::vector<Bike *> sorted;
    for (size_t i : idx)
        sorted.push_back(order[i]);
    order.swap(sorted);
}

void collide_riders()
{
    order.clear();
    speeds.clear();
    for (RaceSlot &s : race.slots) {
        if (!s.bike || s.kind == slot_replayed)
            continue; // replayed riders are posed, not pushed
        collision_pass(s.bike, terrain);
        collide_with_scenery(s.bike, race.tick);
        order.push_back(s.bike);
        speeds.push_back(bike_speed(s.bike));
    }
    sort_fastest_first();
    // Nothing moves while bikes are collided, so each bike's bounds hold for all of its pairs.
    bounds.clear();
    // Built after the sort so that bounds[i] belongs to order[i]; speeds is still in slot order
    // and no longer matches.
    for (Bike *b : order)
        bounds.push_back(bike_bounds(b));
    for (size_t i = 0; i < order.size(); i++)
        for (size_t j = i + 1; j < order.size(); j++)
            if (!bounds_apart(bounds[i], bounds[j]))
                bike_against_bike(order[i], order[j], 0);
}

void step_slot(int n)
{
    RaceSlot &s = race.slots[n];
    if (s.kind == slot_robot && race_seams.auto_pilot)
        race_seams.auto_pilot(n);
    bike_step(s.bike, terrain);
    // Online, only the local rider's crossings are detected here; the others still get their bike
    // step.
    if (race.online && s.kind != slot_local)
        return;
    Vec3 front = body_position(s.bike->bodies[body_front_wheel]);
    if (update_gate_crossing(&s.gates, static_cast<float>(front.x), static_cast<float>(front.z), race.tick) >= 0)
        update_standings();
}
} // namespace

void race_tick()
{
    if (race_seams.pose_replayed)
        race_seams.pose_replayed(race.tick);
    collide_riders();
    if (race_seams.spawn_roost)
        race_seams.spawn_roost(race.tick);
    step_physics_world();
    if (race.erode > 0 && race_seams.erosion)
        race_seams.erosion(race.erode);
    for (int n = 0; n < slot_count; n++)
        if (race.slots[n].bike)
            step_slot(n);
    if (race_seams.move_roost)
        race_seams.move_roost();
    update_start_gates(race.tick, race.start_tick);
    // Advanced after the slots are stepped, so crossings carry the tick just simulated while
    // demo_step receives the next one.
    race.tick++;
    if (race_seams.demo_step)
        race_seams.demo_step(race.tick);
}

void update_standings()
{
    if (race.results_final)
        return;
    int n = 0;
    for (int i = 0; i < slot_count; i++) {
        const RaceSlot &s = race.slots[i];
        if (!s.bike)
            continue;
        int p = s.gates.position;
        // The time at the last gate passed, index p - 1; 0 before the first gate or when no time
        // is stored.
        int time = p > 0 && p - 1 < s.gates.time_count ? s.gates.times[p - 1] : 0;
        race.standings[n++] = {i, p, time};
    }
    // Positions 5, 5, 3 with times 900, 880, 700 rank slots 1, 0, 2: time only separates riders at
    // the same gate.
    std::stable_sort(race.standings, race.standings + n, [](const StandingsEntry &a, const StandingsEntry &b) {
        if (a.gate_position != b.gate_position)
            return a.gate_position > b.gate_position;
        return a.time < b.time; // equal times keep the slot order
    });
    race.standings_count = n;
}

bool slot_has_bike(int slot)
{
    return slot >= 0 && slot < slot_count && race.slots[slot].bike;
}

Bike *slot_bike(int slot)
{
    return slot >= 0 && slot < slot_count ? race.slots[slot].bike : nullptr;
}

void install_race_clock()
{
    seams.race_tick_count = [] { return race.tick; };
    seams.race_start_tick = [] { return race.start_tick; };
}
