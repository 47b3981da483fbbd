/*
 * Puts the engine, gearbox, clutch and brakes into chosen states and checks what one function
 * makes of them. The tests write engine speed, wheel loads and controls straight into the bike and
 * run no ticks, so nothing else moves those values first. Results that leave the drive line are
 * read back from ODE: the torque added up on a body, or the maximum force of an axle hinge's
 * motor, which acts as the brake.
 */
#include <cmath>

#include "sim/engine.h"
#include "step_fixture.h"

TEST_F(StepTest, TorqueTableInterpolatesBetweenSteps)
{
    const BikeModel &m = bike->model;
    // Entries are 500 rpm apart, so 7500 rpm falls exactly on entry 15 and 8000 on entry 16.
    EXPECT_NEAR(table_torque(m, 7500, 1), 35.75, 1e-4);
    // Half way to the 8000 rpm entry.
    EXPECT_NEAR(table_torque(m, 7750, 1), (35.75 + 35.30) / 2, 1e-4);
    // Half way in both speed and throttle gives the plain mean of the four surrounding entries.
    EXPECT_NEAR(table_torque(m, 7750, 0.5f),
                (m.closed_throttle_torque[15] + m.closed_throttle_torque[16] + m.full_throttle_torque[15] +
                 m.full_throttle_torque[16]) /
                    4,
                1e-4);
    // Speeds beyond either end take the nearest entry: the last for 30000 rpm, the first for a
    // negative speed.
    EXPECT_FLOAT_EQ(table_torque(m, 30000, 1), m.full_throttle_torque[torque_table_size - 1]);
    EXPECT_FLOAT_EQ(table_torque(m, 30000, 0), m.closed_throttle_torque[torque_table_size - 1]);
    EXPECT_FLOAT_EQ(table_torque(m, -100, 1), m.full_throttle_torque[0]);
}

TEST_F(StepTest, WheelieStopCutsTheDriveButNotEngineBraking)
{
    bike->aids |= aid_wheelie_drive_cut;
    bike->drive.engine_speed = 7500 / rad_per_s_to_rpm;
    // An unloaded front wheel with a loaded rear one is what counts as a wheelie here.
    bike->wheels[wheel_front].load = 0;
    bike->wheels[wheel_rear].load = 0.05f;
    bike->controls.throttle = 1;
    EXPECT_EQ(engine_torque(bike), 0);
    bike->controls.throttle = 0;
    EXPECT_LT(engine_torque(bike), 0);
    // Pitching forward again (nose coming down): the drive is back.
    bike->controls.throttle = 1;
    // The front wheel is still unloaded, so it is the pitch rate about x that lifts the cut.
    dBodySetAngularVel(bike->bodies[body_frame], -0.5, 0, 0);
    EXPECT_GT(engine_torque(bike), 0);
    // Without the aid nothing is cut.
    dBodySetAngularVel(bike->bodies[body_frame], 0, 0, 0);
    bike->aids &= ~aid_wheelie_drive_cut;
    EXPECT_GT(engine_torque(bike), 0);
}

TEST_F(StepTest, AHeldShiftInputShiftsOnce)
{
    // A shift needs a change of input: the first call shifts, the other 49 see the same value, and
    // a 0 in between arms the next shift.
    for (int i = 0; i < 50; i++)
        shift_gear(bike, 1);
    EXPECT_EQ(bike->controls.gear, 1);
    shift_gear(bike, 0);
    shift_gear(bike, 1);
    EXPECT_EQ(bike->controls.gear, 2);
    shift_gear(bike, -1); // a flip shifts at once
    EXPECT_EQ(bike->controls.gear, 1);
    shift_gear(bike, 2); // outside -1..1: ignored
    EXPECT_EQ(bike->controls.gear, 1);
}

TEST_F(StepTest, TopGearStaysOnUpshiftAndCrashedRidersDoNotShift)
{
    // Gears count from 0, so the top one is the count less one, and a request for gear 9 ends
    // there.
    int top = gear_count(bike->model) - 1;
    set_gear(bike, 9);
    EXPECT_EQ(bike->controls.gear, top);
    shift_gear(bike, 1);
    EXPECT_EQ(bike->controls.gear, top);
    // Letting go first makes the later -1 a new press, so the unchanged gear must come from the
    // crash.
    shift_gear(bike, 0);
    crash_bike(bike);
    shift_gear(bike, -1);
    EXPECT_EQ(bike->controls.gear, top);
}

TEST(AutoClutch, EngagesBetweenTheSetSpeedAndTwoThousandAbove)
{
    // The result is the smaller of the lever and a ramp 2000 rpm wide: (6000 - 5000) / 2000 = 0.5.
    EXPECT_FLOAT_EQ(clutch_engagement_at(6000, 5000, 1), 0.5f);
    EXPECT_FLOAT_EQ(clutch_engagement_at(7000, 5000, 1), 1);
    EXPECT_FLOAT_EQ(clutch_engagement_at(9000, 5000, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(clutch_engagement_at(4000, 5000, 1), 0);
    EXPECT_FLOAT_EQ(clutch_engagement_at(6000, 5000, 0.2f), 0.2f); // the lever still wins
}

TEST_F(StepTest, AutoClutchAtSixThousandPassesAQuarterOfTheSpringTorque)
{
    // Wind the spring up by a small angle with no relative speed: the frame
    // takes the transmitted torque as its reaction.
    bike->stability.auto_clutch_rpm = 5000;
    bike->controls.clutch = 1;
    bike->controls.throttle = 0;
    bike->drive.engine_speed = 6000 / rad_per_s_to_rpm;
    // No relative speed: the damper adds nothing.
    double g = overall_ratio(bike);
    // Forward rolling is a negative turn about x, hence the sign. Dividing by the overall ratio
    // matches the wheel to the engine.
    dBodySetAngularVel(bike->bodies[body_rear_wheel], -bike->drive.engine_speed / g, 0, 0);
    bike->drive.clutch_reference_angle = 0.01f;
    double speed_before = bike->drive.engine_speed;
    drive_line(bike, 1);
    double t = dBodyGetTorque(bike->bodies[body_frame])[0];
    // Engagement at 6000 rpm is 0.5, yet the torque expected is 0.25 of stiffness times angle: the
    // square of the engagement.
    EXPECT_NEAR(t, 0.25 * bike->model.clutch_stiffness * 0.01, 0.02 * std::fabs(t) + 1e-3);
    EXPECT_LT(bike->drive.engine_speed, speed_before + 1); // the engine is loaded, not freed
}

TEST_F(StepTest, ClutchPulledInLeavesTheEngineToItsOwnTorque)
{
    bike->controls.clutch = 0;
    bike->controls.throttle = 1;
    bike->drive.engine_speed = 7500 / rad_per_s_to_rpm;
    // The spring is left wound on purpose: if the open clutch passed anything on, the rear wheel
    // would show a torque.
    bike->drive.clutch_reference_angle = 0.3f;
    float before = bike->drive.engine_speed;
    drive_line(bike, 1);
    EXPECT_EQ(dBodyGetTorque(bike->bodies[body_rear_wheel])[0], 0);
    // One tick adds torque times time over inertia, with 35.75 being the full-throttle torque at
    // 7500 rpm.
    EXPECT_NEAR(bike->drive.engine_speed, before + tick_seconds * 35.75 / bike->drive.engine_inertia, 1e-2);
}

TEST_F(StepTest, FrontAntilockReleasesTheBrakeWhileTheTyreSlides)
{
    bike->aids |= aid_front_antilock;
    bike->controls.front_brake = 1;
    WheelContact &front = bike->wheels[wheel_front];
    front.load = 0.05f;
    bike->wheels[wheel_rear].load = 0.05f;
    front.slip_velocity[2] = 2.5f;
    apply_brakes(bike);
    EXPECT_EQ(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax), 0);
    // The brake force is set anew on each call, so the release ends as soon as the slip is back
    // under the limit, which lies between 1.5 and 2.5.
    front.slip_velocity[2] = 1.5f;
    apply_brakes(bike);
    EXPECT_FLOAT_EQ(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax),
                    bike->stability.front_brake_torque);
    // The stoppie stop: front down, rear up.
    bike->aids |= aid_wheelie_brake_release;
    // The slip is still 1.5, so the antilock stays out of it and the zero comes from the unloaded
    // rear wheel.
    bike->wheels[wheel_rear].load = 0;
    apply_brakes(bike);
    EXPECT_EQ(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax), 0);
}
