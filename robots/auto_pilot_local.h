// Shared between the auto pilot's files; not for other folders.
#pragma once

#include <cmath>

#include "robots/robot.h"
#include "sim/collision_math.h"

inline constexpr double pi = M_PI;

// Normal riding along the points: target speed, riders ahead, the lean the
// path needs within the ground's grip, then steer and the speed law.
void ride_line(Bike *bike, RobotRider &r);
// The place q (a fractional index) on the points, held to the first and last.
Vec3 point_on_line(const LinePoint *p, int count, double q);
// The first index from n to n + 19 where two points in a row are in the air, or -1.
int jump_ahead(const BikeArray &a, int n);
