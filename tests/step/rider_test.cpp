/*
 * Follows the rider's input from raw channels to the bike, and checks the aids that hold a stopped
 * bike up. controls_to_rider turns channels into a command, using a state kept between calls to
 * notice presses, and apply_rider_command hands that command to the bike. The dab tests run whole
 * ticks, because the hold depends on wheel loads and on the bike's motion.
 */
#include <cmath>

#include "core/bindings.h"
#include "core/rider_controls.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "step_fixture.h"

TEST_F(StepTest, DabWhenStoppedBrakesForOneStepOnly)
{
    bike->aids |= aid_auto_dab;
    // Half a second at 128 ticks per second, enough for the wheels to settle and carry load.
    for (int i = 0; i < 64; i++)
        tick();
    ASSERT_GT(bike->wheels[wheel_front].load, 0);
    ASSERT_GT(bike->wheels[wheel_rear].load, 0);
    // The brakes the step set are the axle motors; the rider's controls stay.
    EXPECT_FLOAT_EQ(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax),
                    bike->stability.front_brake_torque);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(bike->joints[joint_rear_axle], dParamFMax), bike->stability.rear_brake_torque);
    // The hold goes to the axle motors and not into the controls; otherwise the brakes would stay
    // on after it ends.
    EXPECT_EQ(bike->controls.front_brake, 0);
    EXPECT_EQ(bike->controls.rear_brake, 0);
    EXPECT_EQ(bike->controls.sit, 0);
    EXPECT_GT(bike->controls.dab, 0); // the rider sat for the step and put a foot down
    // Opening the throttle with the clutch in gear ends the hold.
    bike->controls.throttle = 1;
    // Here 1 means the clutch is fully engaged, so with the throttle open the bike is meant to
    // drive off.
    bike->controls.clutch = 1;
    tick();
    EXPECT_EQ(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax), 0);
}

TEST_F(StepTest, SettersStoreZeroForTheRidersOwnControlsWhileCrashed)
{
    // A crashed rider can't lean, sit, open the throttle or back up, but steering, brakes and
    // clutch are still stored.
    crash_bike(bike);
    set_lean(bike, -1);
    set_sit(bike, 1);
    set_throttle(bike, 1);
    set_back_up(bike, 1);
    set_steer(bike, 0.5f);
    set_front_brake(bike, 0.7f);
    set_rear_brake(bike, 2);
    set_clutch(bike, 0.3f);
    EXPECT_EQ(bike->controls.lean, 0);
    EXPECT_EQ(bike->controls.sit, 0);
    EXPECT_EQ(bike->controls.throttle, 0);
    EXPECT_EQ(bike->controls.back_up, 0);
    EXPECT_FLOAT_EQ(bike->controls.steer, 0.5f);
    EXPECT_FLOAT_EQ(bike->controls.front_brake, 0.7f);
    // The input of 2 is clamped to 1.
    EXPECT_FLOAT_EQ(bike->controls.rear_brake, 1);
    EXPECT_FLOAT_EQ(bike->controls.clutch, 0.3f);
}

TEST_F(StepTest, ClutchLetsOutInThirtyTwoTicksAndDropsAtOnce)
{
    float channels[control_count] = {};
    RiderControlState state;
    channels[control_clutch] = 1;
    // The channel is the lever and the bike's value the engagement, so they run opposite ways:
    // lever 1 gives clutch 0.
    apply_rider_command(bike, controls_to_rider(channels, false, false, bike->controls.clutch, state));
    EXPECT_EQ(bike->controls.clutch, 0);
    channels[control_clutch] = 0;
    int ticks = 0;
    // The current clutch value is passed back in, and each call adds 1/32 to it. The bound of 100
    // ends the loop should the clutch never fill.
    while (bike->controls.clutch < 1 && ticks < 100) {
        apply_rider_command(bike, controls_to_rider(channels, false, false, bike->controls.clutch, state));
        ticks++;
    }
    EXPECT_EQ(ticks, 32);
    channels[control_clutch] = 1;
    apply_rider_command(bike, controls_to_rider(channels, false, false, bike->controls.clutch, state));
    EXPECT_EQ(bike->controls.clutch, 0);
}

TEST_F(StepTest, StickySitTogglesOnEachPress)
{
    float channels[control_count] = {};
    RiderControlState state;
    // The state must outlive the calls: sitting toggles when the channel goes from 0 to 1, which
    // takes the previous value to see.
    auto press = [&](float v) {
        channels[control_sit] = v;
        apply_rider_command(bike, controls_to_rider(channels, false, true, bike->controls.clutch, state));
    };
    press(1);
    EXPECT_EQ(bike->controls.sit, 1);
    press(1); // held: still sitting, no second toggle
    EXPECT_EQ(bike->controls.sit, 1);
    press(0);
    EXPECT_EQ(bike->controls.sit, 1);
    press(1);
    EXPECT_EQ(bike->controls.sit, 0);
}

TEST_F(StepTest, ReversedSteeringAndShiftEdgesReachTheBike)
{
    float channels[control_count] = {};
    RiderControlState state;
    channels[control_steer] = 0.5f;
    channels[control_shift] = 1;
    // Ten calls with the shift held give one gear, while the steering is the same reversed value
    // each time.
    for (int i = 0; i < 10; i++)
        apply_rider_command(bike, controls_to_rider(channels, true, false, bike->controls.clutch, state));
    EXPECT_FLOAT_EQ(bike->controls.steer, -0.5f);
    EXPECT_EQ(bike->controls.gear, 1);
}

TEST_F(StepTest, BikeAtRestStaysUpHeldByTheDab)
{
    bike->aids |= aid_auto_dab;
    // Lean it a little to the left and let it go.
    rotate_bike(bike, 0, 0, 1, 0.05f);
    move_bike(bike, 0, 0.1f, 0);
    // Five seconds. The lean starts at 0.05 rad and may grow to 0.3, about 17 degrees.
    for (int i = 0; i < 128 * 5; i++)
        tick();
    EXPECT_LT(std::fabs(bike_lean_angle(bike->bodies[body_frame])), 0.3);
    EXPECT_FALSE(bike_crashed(bike));
    EXPECT_LT(bike_speed(bike), 0.5);
}

TEST(Hold, PushesAgainstTheHorizontalVelocityOnly)
{
    dWorldID w = dWorldCreate();
    dBodyID b = dBodyCreate(w);
    dBodySetLinearVel(b, 3, -5, 4);
    hold_body(b, 1000, {0, 0, 0});
    const dReal *f = dBodyGetForce(b);
    // The force is shared out by the full speed, sqrt(50) = 7.07, and the vertical part is then
    // dropped. That gives -424 and -566, a horizontal push of 707 rather than 1000.
    double speed = std::sqrt(9.0 + 25 + 16);
    EXPECT_NEAR(f[0], -1000 * 3 / speed, 1e-6);
    EXPECT_EQ(f[1], 0);
    EXPECT_NEAR(f[2], -1000 * 4 / speed, 1e-6);
    // ODE adds forces up until the world is stepped, so the first push has to be cleared by hand.
    dBodySetForce(b, 0, 0, 0);
    // At 0.2 the body counts as stopped and gets no push.
    dBodySetLinearVel(b, 0.2, 0, 0);
    hold_body(b, 1000, {0, 0, 0});
    EXPECT_EQ(dBodyGetForce(b)[0], 0);
    dWorldDestroy(w);
}
