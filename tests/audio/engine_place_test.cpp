// Where a voice is heard: Doppler rate, distance volume and pan of a bike
// relative to the listener.
#include <gtest/gtest.h>

#include "audio/engine_sound.h"

namespace
{
// The listener at the origin looking along -z, right along +x.
Listener still_listener()
{
    return Listener{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
}
} // namespace

TEST(VoicePlacement, PitchVolumeAndPanTable)
{
    struct Case {
        const char *what;
        float position[3], velocity[3], listener_velocity[3];
        float volume_factor;
        int rate, volume, pan; // rate within 1 Hz, volume and pan within 1
    } cases[] = {
        {"idle at the listener", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 32767, 0},
        {"a foot ahead", {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 32767, 0},
        {"49 ft ahead: half volume", {0, 0, -49}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 16383, 0},
        {"97 ft: a third", {0, 0, -97}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 10922, 0},
        {"far away", {0, 0, -4801}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 324, 0},
        {"frame volume", {0, 0, -49}, {0, 0, 0}, {0, 0, 0}, 0.5f, 44100, 8191, 0},
        {"muted", {0, 0, -10}, {0, 0, 0}, {0, 0, 0}, 0, 44100, 0, 0},
        {"hard right", {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 27593, 32767},
        {"hard left", {-10, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 27593, -32767},
        {"ahead to the right", {10, 0, -10}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 25723, 23169},
        {"approaching at 114 ft/s", {0, 0, -100}, {0, 0, 114.063f}, {0, 0, 0}, 1, 49000, 10699, 0},
        {"receding at 114 ft/s", {0, 0, -100}, {0, 0, -114.063f}, {0, 0, 0}, 1, 40091, 10699, 0},
        {"passing across: no shift", {0, 0, -100}, {114, 0, 0}, {0, 0, 0}, 1, 44100, 10699, 0},
        {"listener closing in", {0, 0, -100}, {0, 0, 0}, {0, 0, -114.063f}, 1, 48510, 10699, 0},
        {"listener driving away", {0, 0, -100}, {0, 0, 0}, {0, 0, 114.063f}, 1, 39690, 10699, 0},
        {"same speed, same way", {0, 0, -100}, {0, 0, 50}, {0, 0, 50}, 1, 44100, 10699, 0},
        {"faster than sound", {0, 0, -100}, {0, 0, 1100}, {0, 0, 0}, 1, 5512, 10699, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Listener l = still_listener();
        for (int i = 0; i < 3; i++)
            l.velocity[i] = c.listener_velocity[i];
        VoicePlacement p = place_voice(c.position, c.velocity, l, c.volume_factor);
        EXPECT_NEAR(p.rate, c.rate, 1);
        EXPECT_NEAR(p.volume, c.volume, 1);
        EXPECT_NEAR(p.pan, c.pan, 1);
    }
}

TEST(VoicePlacement, ApproachingAt114FeetASecondPitchesUpByAboutOneNinth)
{
    Listener l = still_listener();
    float position[3] = {0, 0, -300}, towards[3] = {0, 0, 114}, away[3] = {0, 0, -114};
    EXPECT_NEAR(doppler_factor(position, towards, l), 1 / 0.9f, 1e-3);
    EXPECT_NEAR(doppler_factor(position, away, l), 1 / 1.1f, 1e-3);
}

TEST(VoicePlacement, RateStaysInsideTheOutputsRange)
{
    Listener l = still_listener();
    float position[3] = {0, 0, -100}, velocity[3] = {0, 0, 0};
    // A listener rushing away faster than sound: the factor turns negative.
    l.velocity[2] = 3000;
    EXPECT_EQ(place_voice(position, velocity, l, 1).rate, 100);
    // Both outrunning sound the same way, the bike barely faster: a huge
    // factor, held at the output's limit.
    l.velocity[2] = 2 * speed_of_sound;
    velocity[2] = 1.01f * speed_of_sound;
    EXPECT_EQ(place_voice(position, velocity, l, 1).rate, 1000000);
}
