// A bike the solver has flung away is put back on the course. A tangle of
// crashed bikes and contacts can now and then blow up in one world step; left
// alone, the bodies' run-away motion ends in a step that cannot be solved at
// all. No ride, fall or crash comes near these speeds.
#include <cmath>

#include "platform/platform.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/scenery_collision.h"
#include "sim/step.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
constexpr double runaway_speed = 1000;  // ft/s
constexpr double runaway_spin = 2000;   // rad/s
constexpr float first_gate_run_up = 15; // feet before the first gate
constexpr float fallen_far_off = 35;    // feet from the course's middle

bool running_away(const Bike *bike)
{
    if (!bike_state_finite(bike))
        return true;
    for (dBodyID body : bike->bodies) {
        const dReal *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
        if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > runaway_speed * runaway_speed ||
            w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > runaway_spin * runaway_spin)
            return true;
    }
    return false;
}

// Whether another rider's bike stands within 5 ft of (x, z).
bool bike_near(int slot, float x, float z)
{
    for (int n = 0; n < slot_count; n++) {
        const Bike *b = race.slots[n].bike;
        if (n == slot || !b)
            continue;
        const dReal *p = dBodyGetPosition(b->bodies[body_frame]);
        if (std::hypot(p[0] - x, p[2] - z) < 5)
            return true;
    }
    return false;
}
} // namespace

void put_back_on_course(int slot, const char *why)
{
    Bike *bike = race.slots[slot].bike;
    int passed = race.slots[slot].gates.position - 1;
    float x, z, heading;
    bool started = race.tick > race.start_tick;
    if (passed >= 0 && track_gates.checkpoint_count > 0) {
        const TimingGate &c = track_gates.checkpoints[gate_checkpoint(passed)];
        x = c.position[0], z = c.position[2];
        heading = std::atan2(-c.direction[0], -c.direction[2]);
    } else if (started && track_gates.checkpoint_count > 0) {
        // Stuck between the grid and the first gate: back on the grid it would
        // meet whatever held it there again, so it goes a little before the
        // first gate, facing through it.
        const TimingGate &c = track_gates.checkpoints[gate_checkpoint(0)];
        float dx = c.direction[0], dz = c.direction[2], length = std::hypot(dx, dz);
        if (length > 0)
            dx /= length, dz /= length;
        x = c.position[0] - dx * first_gate_run_up, z = c.position[2] - dz * first_gate_run_up;
        heading = std::atan2(-dx, -dz);
    } else {
        GridPlace g = grid_position(slot, terrain.world_size);
        x = g.x, z = g.z, heading = g.heading;
    }
    // Beside, never onto, a bike already there (two put back at one gate):
    // 5, 10, 15 and 20 ft to either side along the gate. The grid places
    // are apart already.
    float side_x = std::cos(heading), side_z = -std::sin(heading);
    for (int k = 1, free = (passed < 0 && !started) || !bike_near(slot, x, z); !free && k <= 8; k++) {
        float step = 5.0f * static_cast<float>((k + 1) / 2) * (k % 2 ? 1.0f : -1.0f);
        if (!bike_near(slot, x + side_x * step, z + side_z * step)) {
            x += side_x * step, z += side_z * step;
            free = true;
        }
    }
    reset_bike(bike);
    rotate_bike(bike, 0, 1, 0, heading);
    move_bike(bike, x, terrain_height(terrain, x, z), z);
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
    log_printf("Rider in slot %d %s and is back on the course\n", slot, why);
}

void bring_back_runaway_bikes()
{
    for (int n = 0; n < slot_count; n++) {
        const RaceSlot &s = race.slots[n];
        if (!s.bike || (s.kind == slot_replayed && !bike_is_active(s.bike)) || !running_away(s.bike))
            continue;
        if (s.kind != slot_replayed) {
            put_back_on_course(n, "was flung away");
            continue;
        }
        // A remote rider knocked into the simulation blew up with the rest:
        // still and at rest again, he is posed from his states next tick.
        for (dBodyID body : s.bike->bodies) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
        deactivate_bike(s.bike);
        log_printf("Remote rider in slot %d was flung away and rests again\n", n);
    }
}

void bring_back_fallen_far_off()
{
    if (race.tick <= race.start_tick || track_gates.checkpoint_count == 0)
        return;
    for (int n = 0; n < slot_count; n++) {
        const RaceSlot &s = race.slots[n];
        // Robots have their marshal; remote and replayed riders are posed by others.
        if (!s.bike || s.kind != slot_local || s.gates.finished || !bike_crashed(s.bike))
            continue;
        if (s.bike->crash_timer >= crash_rest_timer)
            continue; // still falling
        const dReal *p = dBodyGetPosition(s.bike->bodies[body_frame]);
        if (distance_from_course(static_cast<float>(p[0]), static_cast<float>(p[2])) > fallen_far_off)
            put_back_on_course(n, "fell far off the course");
    }
}
