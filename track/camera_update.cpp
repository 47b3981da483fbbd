/*
 * Turns a camera by one tick. It first finds the wanted turning rates, from the target's direction
 * and motion or from the steering input, then moves the current rates toward them by a limited
 * step and adds them to the angles. Angles are in radians and the field of view in degrees.
 */
#include <cmath>

#include "core/app.h"
#include "track/camera.h"

static constexpr float pi = static_cast<float>(M_PI);

// Brings an angle into -pi to pi: 3.5 becomes about -2.78. A value that is not finite becomes 0,
// so it can't stay in the yaw.
static float wrap_angle(float a)
{
    if (!std::isfinite(a))
        return 0;
    return a - 2 * pi * std::floor((a + pi) / (2 * pi));
}

static float clamp(float v, float limit)
{
    return v < -limit ? -limit : v > limit ? limit : v;
}

static float move_toward(float v, float wanted, float step)
{
    return v + clamp(wanted - v, step);
}

static bool same_sign(float a, float b)
{
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

struct Aim {
    float yaw, pitch, distance;
};

static Aim aim_at(const float from[3], const float x, float y, float z)
{
    float dx = x - from[0], dy = y - from[1], dz = z - from[2];
    float flat = std::sqrt(dx * dx + dz * dz);
    return {std::atan2(dx, dz), std::atan2(dy, flat), std::sqrt(flat * flat + dy * dy)};
}

void update_camera(TrackCamera *c, bool automatic, float steer, float shift, const float target[3],
                   const float velocity[3], bool cut)
{
    const float tick = static_cast<float>(tick_seconds);
    float wanted_yaw, wanted_pitch;
    if (automatic) {
        Aim now = aim_at(c->position, target[0], target[1], target[2]);
        Aim ahead = aim_at(c->position, target[0] + velocity[0] * tick, target[1] + velocity[1] * tick,
                           target[2] + velocity[2] * tick);
        // The difference is wrapped because a target crossing from pi to -pi would otherwise seem
        // to make almost a full turn.
        float predicted_yaw = clamp(wrap_angle(ahead.yaw - now.yaw) / tick, 2 * pi);
        float predicted_pitch = clamp((ahead.pitch - now.pitch) / tick, 2 * pi);
        // With the angles set to the aim both errors below are zero, so no predicted rate is added
        // and the camera ends the tick on the aim.
        if (cut) {
            c->yaw = now.yaw;
            c->pitch = now.pitch;
        }
        float yaw_error = clamp(wrap_angle(now.yaw - c->yaw), pi / 2);
        // The target's own rate is added only while it moves further from the view; when it is
        // coming back, the error term alone turns the camera.
        wanted_yaw = yaw_error + (same_sign(yaw_error, predicted_yaw) ? predicted_yaw : 0);
        float pitch_error = now.pitch - c->pitch;
        wanted_pitch = (same_sign(pitch_error, predicted_pitch) ? predicted_pitch : 0) + pi / 4 * pitch_error;
        if (c->zoom_size > 0 && now.distance > 0) {
            // A zoom_size of 5 gives 90 degrees at distance 5 and about 53 at distance 10.
            float fov = 2 * std::atan(c->zoom_size / now.distance) * 180 / pi;
            // The speed grows with the difference, 21 degrees per second when 10 off; the added 1
            // keeps the last part from dragging on.
            c->fov = cut ? fov : move_toward(c->fov, fov, tick * (2 * std::fabs(fov - c->fov) + 1));
        }
    } else {
        // A steer of 1 asks for 67.5 degrees per second, a shift of 1 for 45.
        wanted_yaw = steer * 3 * pi / 8;
        wanted_pitch = shift * pi / 4;
    }
    // Rates change by at most pi per second, so reaching 67.5 degrees per second from rest takes
    // 0.375 seconds.
    c->yaw_rate = cut ? wanted_yaw : move_toward(c->yaw_rate, wanted_yaw, pi * tick);
    c->pitch_rate = cut ? wanted_pitch : move_toward(c->pitch_rate, wanted_pitch, pi * tick);
    c->yaw = wrap_angle(c->yaw + c->yaw_rate * tick);
    c->pitch = clamp(c->pitch + c->pitch_rate * tick, pi / 2);
}
