// Moving a rider through a checkpoint without riding there: tests of lap
// timing and time trials on the real track use it to pass gates in order.
#pragma once

#include <cmath>

#include "race/race.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/collision_math.h"
#include "sim/step_body.h"
#include "track/gates.h"
#include "track/terrain.h"

// Puts the slot's front wheel just past checkpoint of sequence position s,
// keeping its height over the ground, and runs one race tick.
inline void ride_through(int slot, int s)
{
    const TimingGate &c = track_gates.checkpoints[gate_checkpoint(s)];
    double len = std::hypot(c.direction[0], c.direction[2]);
    double tx = c.position[0] + c.direction[0] / len, tz = c.position[2] + c.direction[2] / len;
    Bike *b = slot_bike(slot);
    Vec3 f = body_position(b->bodies[body_front_wheel]);
    float dy = terrain_height(terrain, static_cast<float>(tx), static_cast<float>(tz)) -
               terrain_height(terrain, static_cast<float>(f.x), static_cast<float>(f.z));
    move_bike(b, static_cast<float>(tx - f.x), dy, static_cast<float>(tz - f.z));
    race_tick();
}
