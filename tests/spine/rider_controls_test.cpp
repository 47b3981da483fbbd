/*
 * Feeds control arrays to controls_to_rider and checks the RiderCommand that comes back, then
 * tests the screenshot numbering. The fourth argument is the clutch engagement before the call,
 * and RiderControlState carries what must last between calls, so a case that needs history keeps
 * one state.
 */
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/rider_controls.h"

namespace {
struct Controls {
    float c[control_count] = {};
};

TEST(RiderControls, DirectValuesAndReversedSteering)
{
    Controls k;
    k.c[control_steer] = 0.25f;
    k.c[control_throttle] = 1;
    k.c[control_front_brake] = 0.5f;
    k.c[control_lean] = -1;
    RiderControlState s;
    RiderCommand r = controls_to_rider(k.c, false, false, 1, s);
    EXPECT_FLOAT_EQ(r.steer, 0.25f);
    EXPECT_FLOAT_EQ(r.throttle, 1);
    EXPECT_FLOAT_EQ(r.front_brake, 0.5f);
    EXPECT_FLOAT_EQ(r.lean, -1);
    EXPECT_FLOAT_EQ(controls_to_rider(k.c, true, false, 1, s).steer, -0.25f);
}

TEST(RiderControls, ShiftNeedsMoreThanHalf)
{
    struct {
        float value;
        int shift;
    } cases[] = {{1, 1}, {0.6f, 1}, {0.5f, 0}, {0, 0}, {-0.5f, 0}, {-0.51f, -1}};
    for (auto c : cases) {
        Controls k;
        k.c[control_shift] = c.value;
        RiderControlState s;
        EXPECT_EQ(controls_to_rider(k.c, false, false, 1, s).shift, c.shift) << c.value;
    }
}

TEST(RiderControls, ClutchEngagesAtFourPerSecondAndReleasesAtOnce)
{
    Controls k;
    RiderControlState s;
    // Lever released: engagement climbs by 4 ticks' worth each tick.
    EXPECT_FLOAT_EQ(controls_to_rider(k.c, false, false, 0, s).clutch_engagement, 4 * (float)tick_seconds);
    // Lever pulled fully: disengaged at once.
    k.c[control_clutch] = 1;
    // 1 - 8/7 is below zero and is held at 0; by that formula the clutch is fully out from 7/8 of
    // the lever's travel.
    EXPECT_FLOAT_EQ(controls_to_rider(k.c, false, false, 1, s).clutch_engagement, 0);
    // Half pulled: 1 - 0.5 * 8/7.
    k.c[control_clutch] = 0.5f;
    EXPECT_NEAR(controls_to_rider(k.c, false, false, 1, s).clutch_engagement, 1 - 4.0f / 7, 1e-6);
}

TEST(RiderControls, StickySitTogglesOnEachRise)
{
    // Lives outside the loop, since a rise shows only against the previous call: the presses rise
    // at steps 0 and 4, which turn sit on and then off.
    RiderControlState s;
    float presses[] = {1, 1, 0, 0, 1, 0};
    float held[] = {1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 6; i++) {
        Controls k;
        k.c[control_sit] = presses[i];
        EXPECT_FLOAT_EQ(controls_to_rider(k.c, false, true, 1, s).sit, held[i]) << i;
    }
}

TEST(Screenshots, NumberFollowsTheLargestExisting)
{
    const char *none[] = {"config", nullptr};
    // Upper or lower case does not matter, 010 is read as decimal ten, and screenshots.txt has no
    // number, so the next one is 11.
    const char *some[] = {"config", "screenshot004.png", "Screenshot010.png", "screenshots.txt", nullptr};
    EXPECT_EQ(next_screenshot_number(none), 0);
    EXPECT_EQ(next_screenshot_number(some), 11);
}
} // namespace
