/*
 * Checks how a bike is built, moved, put to rest, crashed and reset by reading its physics bodies
 * and joints directly. The fixture supplies the bike and the position helper, and one test makes a
 * second bike and destroys it itself. The test bodies never step the physics world, so what they
 * read is the direct result of the bike calls. That is why positions can be compared to within a
 * millionth or less.
 */
#include <cmath>

#include "core/app.h"
#include "sim/setup.h"
#include "sim_fixture.h"

TEST_F(BikeTest, BuildsSevenBodiesAtTheModelPositionsWithTheMassesOfTheModel)
{
    const BikeModel &m = bike->model;
    EXPECT_STREQ(m.model_name, "450sxf(2018)");
    EXPECT_NEAR(position(body_front_wheel)[1], m.front_wheel_centre[1], 1e-6);
    EXPECT_NEAR(position(body_rear_wheel)[2], m.rear_wheel_centre[2], 1e-6);
    EXPECT_NEAR(position(body_rider)[1], m.rider_position[1], 1e-6);

    dMass frame, rider, wheel;
    dBodyGetMass(bike->bodies[body_frame], &frame);
    dBodyGetMass(bike->bodies[body_rider], &rider);
    dBodyGetMass(bike->bodies[body_front_wheel], &wheel);
    // Two thirds of the rider's mass ride on the frame and one third on his own body: 75 would
    // split into 50 and 25.
    EXPECT_NEAR(frame.mass, m.frame_mass + m.rider_mass * 2 / 3, 1e-5);
    EXPECT_NEAR(rider.mass, m.rider_mass / 3, 1e-5);
    EXPECT_NEAR(wheel.mass, m.front_hub_mass + m.front_rim_mass, 1e-5);
    // The rim ring dominates: spin inertia about the axle exceeds the hub's alone.
    EXPECT_GT(wheel.I[0], 0.4 * m.front_hub_mass * m.front_hub_radius * m.front_hub_radius);
    // Fork and swingarm masses are per side, so they count twice.
    float total = m.frame_mass + m.rider_mass + m.front_hub_mass + m.front_rim_mass + m.rear_hub_mass +
                  m.rear_rim_mass + 2 * m.fork_mass + 2 * m.swingarm_arm_mass;
    EXPECT_NEAR(bike->stability.total_mass, total, 1e-3);
    EXPECT_EQ(bike->aids, 141u);
    EXPECT_STREQ(bike->resources.number, "7");
}

TEST_F(BikeTest, AnUnknownNameTakesTheCatalogueFallback)
{
    Bike *other = create_bike("no such bike", 1, "123456789", nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(other->model.model_name, "kx250f(2018)");
    // Longer numbers are cut to seven characters.
    EXPECT_STREQ(other->resources.number, "1234567");
    destroy_bike(other);
}

TEST_F(BikeTest, RotatingByAQuarterTurnAboutUpFacesMinusX)
{
    rotate_bike(bike, 0, 1, 0, static_cast<float>(M_PI / 2));
    const dReal *front = position(body_front_wheel), *rear = position(body_rear_wheel);
    // The bike starts out facing -z. A positive quarter turn about y takes that to -x, so the rear
    // wheel ends up on the +x side.
    EXPECT_GT(rear[0], front[0] + 4);
    EXPECT_NEAR(rear[2], front[2], 1e-6);
    dVector3 forward;
    dBodyVectorToWorld(bike->bodies[body_frame], 0, 0, -1, forward);
    EXPECT_NEAR(forward[0], -1, 1e-9);
    // All the bodies must turn together; a front end left behind would show up as a steering
    // angle.
    EXPECT_NEAR(dJointGetHingeAngle(bike->joints[joint_steering_head]), 0, 1e-9);
}

TEST_F(BikeTest, MoveShiftsEveryBody)
{
    dVector3 before;
    // position returns a pointer, so the numbers are copied before the move.
    for (int k = 0; k < 3; k++)
        before[k] = position(body_rider)[k];
    move_bike(bike, 1, 2, 3);
    EXPECT_NEAR(position(body_rider)[0], before[0] + 1, 1e-9);
    EXPECT_NEAR(position(body_rider)[1], before[1] + 2, 1e-9);
    EXPECT_NEAR(position(body_rider)[2], before[2] + 3, 1e-9);
}

TEST_F(BikeTest, DeactivateThenActivateClearsForcesAddedInBetween)
{
    deactivate_bike(bike);
    EXPECT_FALSE(dBodyIsEnabled(bike->bodies[body_frame]));
    // Forces added to a disabled body stay stored in it, so without clearing they would fling the
    // bike at the first step after waking.
    dBodyAddForce(bike->bodies[body_frame], 0, 1e6, 0);
    dBodyAddTorque(bike->bodies[body_rider], 1e6, 0, 0);
    activate_bike(bike);
    EXPECT_TRUE(dBodyIsEnabled(bike->bodies[body_frame]));
    EXPECT_EQ(dBodyGetForce(bike->bodies[body_frame])[1], 0);
    EXPECT_EQ(dBodyGetTorque(bike->bodies[body_rider])[0], 0);
    EXPECT_EQ(bike->activity, 1);
}

TEST_F(BikeTest, ActivityTogglesAndFadesOutOverOneSecond)
{
    deactivate_bike(bike);
    toggle_bike_activity(bike);
    EXPECT_EQ(bike->activity, 1);
    toggle_bike_activity(bike); // still active: nothing
    EXPECT_EQ(bike->activity, 1);
    int ticks = 0;
    while (bike_is_active(bike)) {
        fade_out_bike(bike);
        ticks++;
    }
    // Each tick takes off 1/128, so 96 ticks leave 1 - 0.75 = 0.25, where the bike counts as
    // inactive.
    EXPECT_EQ(ticks, 96); // 0.75 s
    EXPECT_FALSE(dBodyIsEnabled(bike->bodies[body_frame]));
    toggle_bike_activity(bike); // hit again while resting: stays posed
    EXPECT_FLOAT_EQ(bike->activity, 0.25f);
    // The remaining 0.25 needs 32 ticks; 40 check that it stops at zero.
    for (int i = 0; i < 40; i++)
        fade_out_bike(bike);
    EXPECT_EQ(bike->activity, 0);
}

TEST_F(BikeTest, ResetPutsTheBikeBackAtRestAndReattachesTheRider)
{
    // Moves, pushes and crashes the bike first, so that reset has a position, a speed and a loose
    // rider to undo.
    move_bike(bike, 5, 5, 5);
    dBodySetLinearVel(bike->bodies[body_frame], 3, 0, 0);
    crash_bike(bike);
    // A crash lets the rider go: the mount no longer holds his body.
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), nullptr);
    EXPECT_EQ(bike->crash_timer, 512);
    EXPECT_EQ(bike->crash_count, 1);
    reset_bike(bike);
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), bike->bodies[body_rider]);
    EXPECT_EQ(bike->crash_timer, 0);
    EXPECT_EQ(dBodyGetLinearVel(bike->bodies[body_frame])[0], 0);
    EXPECT_NEAR(position(body_frame)[1], bike->model.frame_position[1], 1e-9);
    EXPECT_EQ(bike->robot_markers[2], -1000000);
}
