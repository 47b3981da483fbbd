// The rider leaving the bike, and his way back onto it: crash rules 1 and 2
// (rules 3 and 4 are tested by the collision pass), the tethers that keep
// the fallen rider near his bike and pull him back, and the re-attachment.
#pragma once

#include <ode/ode.h>

#include "sim/collision_math.h"

struct Bike;

// How strict the crash limits are: 1.5 normally, 1 in the first moments
// after landing from a long jump.
float landing_factor(const Bike *bike, int tick);
// Rules 1 and 2: the rider torn off the frame, or shaken too hard.
bool rider_thrown(const Bike *bike, int tick);
void detect_crash(Bike *bike, int tick);
// Each tick while the crash timer runs.
void crash_recovery(Bike *bike);
// A rope of length `slack` from body a's point pa to body b's point pb (each
// in its body's axes); pulls only when stretched. True when it pulls.
bool add_tether(dBodyID a, Vec3 pa, dBodyID b, Vec3 pb, double slack);
