#include <cmath>

#include "sim/crash.h"
#include "step_fixture.h"

// The rider body moving relative to the frame, as after a landing.
static void fling_rider(Bike *bike, double speed)
{
    dBodySetLinearVel(bike->bodies[body_rider], speed, 0, 0);
    for (auto &v : bike->rider_velocity_ring) {
        v[0] = static_cast<float>(speed);
        v[1] = v[2] = 0;
    }
    // The ring must not read this as a jolt: 32 ft/s^2 of gravity are felt
    // when the rider's vertical velocity is steady.
    for (auto &v : bike->rider_velocity_ring)
        v[1] = static_cast<float>(32 * 4 * tick_seconds);
}

TEST_F(StepTest, CrashLimitsAfterALongJumpAndAfterAShortHop)
{
    struct Case {
        int airborne, landed, now;
        double speed;
        bool crash;
    } cases[] = {
        {0, 90, 95, 31.5, true},                              // 0.70 s in the air, landed 0.04 s ago: limit 31
        {0, 40, 45, 31.5, false},                             // 0.31 s hop: limit 46.5
        {0, 40, 45, 47, true},     {0, 90, 150, 31.5, false}, // long jump, but half a second after landing
        {100, 90, 120, 40, false},                            // still in the air: 1.5 times as lenient
    };
    for (const Case &c : cases) {
        bike->airborne_since = c.airborne;
        bike->landed_at = c.landed;
        fling_rider(bike, c.speed);
        EXPECT_EQ(rider_thrown(bike, c.now), c.crash) << c.airborne << " " << c.landed << " " << c.speed;
    }
    bike->airborne_since = 0;
    bike->landed_at = 90;
    EXPECT_FLOAT_EQ(landing_factor(bike, 95), 1);
    bike->landed_at = 40;
    EXPECT_FLOAT_EQ(landing_factor(bike, 45), 1.5f);
}

TEST_F(StepTest, TheRidersFeltAccelerationIsTheSecondRule)
{
    for (auto &v : bike->rider_velocity_ring)
        v[0] = v[1] = v[2] = 0;
    // Standing still on the ground, the rider feels 1 g: no crash.
    EXPECT_FALSE(rider_thrown(bike, 10));
    // 60 ft/s within four ticks is 1952 ft/s^2 felt: under the lenient limit
    // of 2064, over the strict one of 1376 just after a long jump.
    dBodySetLinearVel(bike->bodies[body_rider], 0, 60, 0);
    dBodySetLinearVel(bike->bodies[body_frame], 0, 60, 0);
    EXPECT_FALSE(rider_thrown(bike, 10));
    bike->airborne_since = 0;
    bike->landed_at = 100;
    EXPECT_TRUE(rider_thrown(bike, 104));
}

TEST_F(StepTest, CrashTimerHoldsWhileSlidingAndRunsOutIn512Ticks)
{
    crash_bike(bike);
    EXPECT_EQ(bike->crash_timer, 512);
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), nullptr);
    for (int i = 0; i < 100; i++) {
        dBodySetLinearVel(bike->bodies[body_rider], 3, 0, 0);
        crash_recovery(bike);
        dJointGroupEmpty(physics.contacts);
    }
    EXPECT_EQ(bike->crash_timer, 512);
    int ticks = 0;
    while (bike_crashed(bike) && ticks < 1000) {
        dBodySetLinearVel(bike->bodies[body_rider], 0, 0, 0);
        crash_recovery(bike);
        dJointGroupEmpty(physics.contacts);
        ticks++;
    }
    EXPECT_EQ(ticks, 512);
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), bike->bodies[body_rider]);
    EXPECT_EQ(bike->crash_count, 1);
}

TEST_F(StepTest, ExtraDelayComesFromTheServersTable)
{
    crash_extra_delay[0] = 100;
    crash_bike(bike);
    EXPECT_EQ(bike->crash_timer, 612);
    crash_extra_delay[0] = 0;
}

TEST_F(StepTest, ATetherWithinItsSlackPullsNothing)
{
    dBodyID a = bike->bodies[body_frame], b = bike->bodies[body_rider];
    EXPECT_FALSE(add_tether(a, {0, 0, 0}, b, {0, 0, 0}, 10));
    EXPECT_TRUE(add_tether(a, {0, 0, 0}, b, {0, 0, 0}, 0.1));
    dJointGroupEmpty(physics.contacts);
}

TEST_F(StepTest, ArcadePhysicsNeverThrowsTheRider)
{
    bike->aids |= aid_arcade;
    bike->landed_at = 90;
    fling_rider(bike, 100);
    detect_crash(bike, 95);
    EXPECT_FALSE(bike_crashed(bike));
    bike->aids &= ~aid_arcade;
    detect_crash(bike, 95);
    EXPECT_TRUE(bike_crashed(bike));
}
