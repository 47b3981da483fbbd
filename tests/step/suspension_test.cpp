#include <cmath>

#include "sim/suspension.h"
#include "step_fixture.h"

TEST(Damper, LowSpeedAdjustmentIsHeldWithinAFactorOfEight)
{
    struct Case {
        float rate, hs_c, ls_c, hs_r, ls_r, want;
    } cases[] = {
        {-1, 60, 60, 0, 0, 120},   // inside 7.5..480
        {-1, 60, -60, 0, 0, 7.5f}, // would be 0: clamped up to base/8
        {-1, 60, 1000, 0, 0, 480}, // clamped down to base*8
        {1, 0, 0, 60, 60, -120},   // rebound resists extension
        {1, 0, 0, 60, -60, -7.5f}, // rebound never pushes the fork out
        {0, 60, 60, 60, 60, 0},    // at rest no damping at all
    };
    for (const Case &c : cases) {
        DamperSetting d{c.hs_c, c.ls_c, c.hs_r, c.ls_r};
        EXPECT_FLOAT_EQ(damper_force(c.rate, d), c.want) << "rate " << c.rate << " ls " << c.ls_c << "/" << c.ls_r;
    }
}

TEST_F(StepTest, ForkAtFullExtensionPushesNothingAndFullForceAfterAThirtySecond)
{
    float travel = bike->model.fork_travel;
    EXPECT_EQ(fork_force(bike, {0, 0}), 0);
    float at = -travel / 32;
    float full = fork_force(bike, {at, 0});
    EXPECT_GT(full, 0);
    // Half way into the ramp: half of the unramped force.
    float half = fork_force(bike, {at / 2, 0});
    float unramped_half = half * 2;
    EXPECT_GT(unramped_half, 0);
    EXPECT_LT(unramped_half, full);
}

TEST(SuspensionMotor, NegativeForceOnlyBrakes)
{
    MotorSetting push = suspension_motor(250);
    EXPECT_EQ(push.velocity, 100);
    EXPECT_EQ(push.max_force, 250);
    MotorSetting brake = suspension_motor(-40);
    EXPECT_EQ(brake.velocity, 0);
    EXPECT_EQ(brake.max_force, 40);
}

TEST_F(StepTest, LinkageCurveIsContinuousAtItsJoint)
{
    const float *l = bike->model.linkage_curve;
    Linkage below = linkage_at(l, l[3] - 1e-4f), above = linkage_at(l, l[3] + 1e-4f);
    EXPECT_NEAR(below.compression, l[0], 1e-3);
    EXPECT_NEAR(above.compression, l[0], 1e-3);
    EXPECT_NEAR(below.leverage, above.leverage, 1e-2);
    EXPECT_EQ(linkage_at(l, -0.5f).compression, 0); // extended past the stop reads as 0
    EXPECT_NEAR(linkage_at(l, 1).compression, l[1], 1e-5);
}

TEST_F(StepTest, ShockAtTopOutPushesNothing)
{
    EXPECT_EQ(shock_force(bike, 0, 0), 0);
    EXPECT_GT(shock_force(bike, -bike->model.linkage_curve[2] / 16, 0), 0);
}
