#include "track/lighting.h"

#include <cmath>

Lighting lighting = [] {
    Lighting l;
    reset_lighting(&l);
    return l;
}();

void reset_lighting(Lighting *l)
{
    float k = 1.0f / std::sqrt(3.0f);
    *l = Lighting{
        {k, k, k}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000, false, {1, 1, 1}, 0,
    };
}
