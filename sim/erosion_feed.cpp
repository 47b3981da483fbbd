// From a wheel's ground contact to erosion points: the push of the ground on
// the wheel, with its part along the ground normal taken out, scaled by the
// wheel's speed and slip, becomes a sample; samples within a foot of travel
// merge into one point, and points are packed into packets.
#include <algorithm>
#include <cmath>

#include "sim/bike.h"
#include "sim/erosion.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace
{
float ramp(float v, float lower, float upper)
{
    if (!(upper > lower))
        return v >= upper ? 1.0f : 0.0f;
    return std::clamp((v - lower) / (upper - lower), 0.0f, 1.0f);
}

void send_packet(ErosionWheel *w, float world_size)
{
    if (w->point_count > 0) {
        uint8_t bytes[erosion_packet_max];
        int length = encode_erosion_packet(w->points, w->point_count, world_size, bytes);
        emit_erosion_packet(bytes, length);
    }
    w->point_count = 0;
}

void start_point(ErosionWheel *w, float x, float z, float vx, float vz)
{
    w->samples = 1;
    w->sum_x = x;
    w->sum_z = z;
    w->sum_vx = vx;
    w->sum_vz = vz;
}

// Step 2 of the feed: one strong sample at (x, z) with its push vector.
void merge_sample(ErosionWheel *w, float x, float z, float vx, float vz, int tick, float world_size)
{
    float b = w->samples > 0 ? std::hypot(x - w->last_x, z - w->last_z) : 0.0f;
    w->last_x = x;
    w->last_z = z;
    if (w->samples < erosion_point_samples && b + w->distance < 1) {
        w->sum_x += x;
        w->sum_z += z;
        w->sum_vx += vx;
        w->sum_vz += vz;
        w->samples++;
        w->distance += b;
        return;
    }
    bool full = w->samples >= erosion_point_samples;
    float carried = b + w->distance - 1;
    erosion_add_point(w, tick, world_size);
    start_point(w, x, z, vx, vz);
    w->distance = full || !(carried < 1) ? 0.0f : std::max(carried, 0.0f);
}

struct Push {
    float x, z;
};

// The ground's push on the wheel along the ground, scaled by speed and slip.
Push wheel_push(const Bike *bike, int wheel, const ErosionParams &p, const Terrain &t)
{
    const WheelContact &c = bike->wheels[wheel];
    TerrainVector n = triangle_normal(t, c.point[0], c.point[2]);
    dBodyID body = bike->bodies[wheel == wheel_front ? body_front_wheel : body_rear_wheel];
    const dReal *v = dBodyGetLinearVel(body);
    float speed = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    float k = ramp(speed, p.off_speed, p.on_speed);
    const dReal *f = c.feedback.f1; // the contact's force on the wheel body
    float fx = static_cast<float>(f[0]), fy = static_cast<float>(f[1]), fz = static_cast<float>(f[2]);
    float nn = n.x * n.x + n.y * n.y + n.z * n.z;
    float m = nn > 0 ? (n.x * fx + n.y * fy + n.z * fz) / nn : 0.0f;
    Push push{k * (fx - p.project_to_ground * n.x * m), k * (fz - p.project_to_ground * n.z * m)};
    const float *s = c.slip_velocity;
    float slip = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    float scale = p.slip_base_scale + ramp(slip, p.slip_lower, p.slip_upper) * (p.slip_scale - p.slip_base_scale);
    return {push.x * scale, push.z * scale};
}
} // namespace

void erosion_add_point(ErosionWheel *w, int tick, float world_size)
{
    if (w->samples == 0)
        return;
    if (w->point_count >= erosion_packet_points)
        send_packet(w, world_size);
    float inv = 1.0f / static_cast<float>(w->samples);
    ErosionEvent e{w->sum_x * inv, w->sum_z * inv, w->sum_vx * inv, w->sum_vz * inv, w->samples};
    w->samples = 0;
    if (w->point_count > 0) {
        const ErosionEvent &prev = w->points[w->point_count - 1];
        float step[2] = {e.x - prev.x, e.z - prev.z};
        float lo[2], hi[2];
        bool fits = true;
        for (int a = 0; a < 2; a++) {
            lo[a] = w->point_count == 1 ? step[a] : std::min(w->step_min[a], step[a]);
            hi[a] = w->point_count == 1 ? step[a] : std::max(w->step_max[a], step[a]);
            fits = fits && hi[a] - lo[a] <= erosion_step_spread;
        }
        if (fits) {
            std::copy(lo, lo + 2, w->step_min);
            std::copy(hi, hi + 2, w->step_max);
        } else {
            // One step too far from the others would blur them all: a new packet.
            send_packet(w, world_size);
        }
    }
    w->points[w->point_count++] = e;
    w->last_point_tick = tick;
}

void erosion_flush_wheel(ErosionWheel *w, int tick, float world_size)
{
    erosion_add_point(w, tick, world_size);
    send_packet(w, world_size);
    w->samples = 0;
    w->distance = 0;
}

void erosion_feed_wheel(Bike *bike, int wheel, int tick, const Terrain &t)
{
    ErosionWheel *w = &bike->erosion[wheel];
    const WheelContact &c = bike->wheels[wheel];
    if (c.load > 0) {
        const ErosionParams &p = erosion_params_at(t, c.point[0], c.point[2]);
        Push e = wheel_push(bike, wheel, p, t);
        float len = std::hypot(e.x, e.z);
        if (len > p.lower && len * len > 1.0f / 1024) {
            float scale = 0.125f + 0.875f * ramp(len, p.lower, p.upper);
            merge_sample(w, c.point[0], c.point[2], e.x / len * scale, e.z / len * scale, tick, t.world_size);
            return;
        }
    }
    if (w->point_count > 0 && tick - w->last_point_tick > erosion_idle_ticks)
        erosion_flush_wheel(w, tick, t.world_size);
}
