#include <algorithm>
#include <cmath>

#include "sim/bike.h"

float bike_lean_angle(dBodyID frame)
{
    dVector3 f, u;
    dBodyVectorToWorld(frame, 0, 0, -1, f);
    dBodyVectorToWorld(frame, 0, 1, 0, u);
    double flat = std::sqrt(f[0] * f[0] + f[2] * f[2]);
    if (flat <= 0)
        return 0; // pointing straight up or down: no side to lean to
    double across = (-f[2] * u[0] + f[0] * u[2]) / flat;
    return static_cast<float>(std::acos(std::clamp(across, -1.0, 1.0)) - M_PI / 2);
}
