// Two-bone limbs of the drawn rider: where an elbow or knee bends.
#pragma once

#include "sim/collision_math.h"

// The middle joint of a limb from root s (upper length a) to target t (lower
// length b), bending towards the hint point. The reach is limited to 0.95 of
// the limb's length, so a limb never stretches straight and the target may
// stay out of reach.
Vec3 solve_limb(Vec3 s, double a, Vec3 t, double b, Vec3 hint);
