// How far a point lies from the course, as the gates describe it: the funnel
// from every gate place to the first checkpoint, then the path through the
// checkpoints in lap order. Good enough to tell a rider who rides a wide
// line from one who has left the course.
#include <algorithm>
#include <cmath>

#include "track/gates.h"

namespace
{
float to_segment(float x, float z, const float *a, const float *b)
{
    float dx = b[0] - a[0], dz = b[2] - a[2], len2 = dx * dx + dz * dz;
    float t = len2 > 0 ? std::clamp(((x - a[0]) * dx + (z - a[2]) * dz) / len2, 0.0f, 1.0f) : 0;
    return std::hypot(x - a[0] - dx * t, z - a[2] - dz * t);
}
} // namespace

float distance_from_course(float x, float z)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0)
        return 0;
    float best = 1e30f;
    const float *first = g.checkpoints[gate_checkpoint(0)].position;
    for (int i = 0; i < g.start_count; i++)
        best = std::min(best, to_segment(x, z, g.start[i].position, first));
    int total = g.first_count + g.normal_count;
    for (int s = 0; s < total; s++)
        best = std::min(best, to_segment(x, z, g.checkpoints[gate_checkpoint(s)].position,
                                         g.checkpoints[gate_checkpoint(s + 1)].position));
    return best;
}
