/*
 * Finds the joint by the law of cosines: both bones meet on a circle round the line to the target,
 * and the hint picks the point.
 */
#include "sim/limb.h"

#include <algorithm>
#include <cmath>

Vec3 solve_limb(Vec3 s, double a, Vec3 t, double b, Vec3 hint)
{
    Vec3 e = t - s;
    double d = length(e);
    Vec3 u = d > 0 ? e * (1 / d) : Vec3{0, -1, 0};
    d = std::min(d, 0.95 * (a + b));
    if (d <= 0)
        d = 1e-6;
    double x = (a * a + d * d - b * b) / (2 * d);
    // Lengths 3 and 4 at distance 5 give x = 1.8 and h = 2.4.
    double h = std::sqrt(std::max(a * a - x * x, 0.0));
    Vec3 toward = hint - s;
    Vec3 p = normalized(toward - u * dot(toward, u));
    return s + u * x + p * h;
}
