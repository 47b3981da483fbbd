// Where a voice is heard: the Doppler shift of bike and listener moving
// along the line between them, the fall of volume with distance, and the
// side the bike is on.
#include <algorithm>
#include <cmath>

#include "audio/engine_sound.h"

namespace
{
constexpr float near_enough = 1.0f / 1024; // squared distance: bike and listener together

struct Direction {
    float to_listener[3]; // unit vector from the bike to the listener
    float distance;
    bool apart; // false when they are too close for a direction
};

Direction direction(const float position[3], const Listener &l)
{
    Direction d{};
    float v[3], sq = 0;
    for (int i = 0; i < 3; i++) {
        v[i] = l.position[i] - position[i];
        sq += v[i] * v[i];
    }
    d.distance = std::sqrt(sq);
    d.apart = sq >= near_enough;
    for (int i = 0; i < 3; i++)
        d.to_listener[i] = d.apart ? v[i] / d.distance : 0;
    return d;
}

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float doppler(const Direction &d, const float velocity[3], const Listener &l)
{
    if (!d.apart)
        return 1;
    float q = 1 - dot(l.velocity, d.to_listener) / speed_of_sound;
    float p = 1 - dot(velocity, d.to_listener) / speed_of_sound;
    // A source closing at the speed of sound or faster: a deep fixed shift
    // instead of a division by nothing.
    if (8 * p < q)
        return 0.125f;
    return q / p;
}
} // namespace

float doppler_factor(const float position[3], const float velocity[3], const Listener &listener)
{
    return doppler(direction(position, listener), velocity, listener);
}

VoicePlacement place_voice(const float position[3], const float velocity[3], const Listener &listener,
                           float volume_factor)
{
    Direction d = direction(position, listener);
    VoicePlacement out;
    double rate = engine_sample_rate * (double)doppler(d, velocity, listener);
    if (!std::isfinite(rate))
        rate = engine_sample_rate; // a bike thrown into nowhere keeps its pitch
    out.rate = (int)std::clamp(rate, 100.0, 1000000.0);
    // Full volume within a foot, half at 49 feet, a third at 97.
    float attenuation = std::max(1.0f, 1 + (d.distance - 1) / 48);
    out.volume = (int)std::clamp(volume_factor * 32767 / attenuation, 0.0f, 32767.0f);
    out.pan = d.apart ? (int)(-dot(d.to_listener, listener.right) * 32767) : 0;
    return out;
}
