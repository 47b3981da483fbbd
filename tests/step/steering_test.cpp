/*
 * Checks the steering: how far the front tyre may slip at a given speed, how slip and ground speed
 * are measured, and which torque steer_normal puts on the front wheel. That torque depends on the
 * wheel loads, so a collision pass comes before steer_normal, and it is read from ODE before any
 * world step can clear it.
 */
#include <cmath>
#include <limits>

#include "sim/steering.h"
#include "step_fixture.h"

TEST_F(StepTest, AllowedSlipNarrowsFromFullLockToTheRestrictedAngle)
{
    StabilitySetup &s = bike->stability;
    s.full_lock_speed = 10;
    s.restricted_lock_speed = 50;
    s.restricted_lock_angle = 0.0872665f;
    // Below full_lock_speed the limit is 45 degrees, above restricted_lock_speed it is the
    // restricted angle, here 5 degrees, and in between it narrows.
    EXPECT_NEAR(allowed_slip_angle(bike, ground, 5), M_PI / 4, 1e-6);
    EXPECT_NEAR(allowed_slip_angle(bike, ground, 60), 0.0872665, 1e-6); // default ground grips 1
    float between = allowed_slip_angle(bike, ground, 20);
    EXPECT_GT(between, 0.0872665);
    EXPECT_LT(between, M_PI / 4);
}

// The bike rolling forward at speed with both tyres on the ground.
static void roll(Bike *bike, double speed)
{
    for (dBodyID b : bike->bodies)
        dBodySetLinearVel(b, 0, 0, -speed);
    const BikeModel &m = bike->model;
    // Speed over the outer radius, rim plus tyre, makes the tread stand still on the ground. The
    // bike moves towards -z, which makes the turn about x negative.
    dBodySetAngularVel(bike->bodies[body_front_wheel], -speed / (m.front_rim_radius + m.front_tyre_radius), 0, 0);
    dBodySetAngularVel(bike->bodies[body_rear_wheel], -speed / (m.rear_rim_radius + m.rear_tyre_radius), 0, 0);
}

TEST_F(StepTest, RollingForwardReadsAsPositiveGroundSpeedWithoutSlip)
{
    roll(bike, 40);
    EXPECT_NEAR(front_ground_speed(bike), 40, 1e-3);
    EXPECT_NEAR(front_slip_angle(bike), 0, 1e-6);
    dBodySetLinearVel(bike->bodies[body_front_wheel], 4, 0, -40); // sliding to the right
    // Moving 4 sideways for 40 forward is a slip of about 0.1 rad, negative to the right.
    EXPECT_LT(front_slip_angle(bike), -0.05);
}

TEST_F(StepTest, NoRestrictedLockAtAllKeepsTheFrontLimitANumber)
{
    roll(bike, 60);
    collide_only();
    ASSERT_GT(bike->wheels[wheel_front].load, 0);
    // A zero angle must not end up as a division that gives infinity or NaN, which would spread
    // through the torque into the world.
    bike->stability.restricted_lock_angle = 0;
    steer_normal(bike, ground);
    EXPECT_TRUE(std::isfinite(bike->front_limit));
    EXPECT_TRUE(std::isfinite(dBodyGetTorque(bike->bodies[body_front_wheel])[1]));
}

TEST_F(StepTest, BarsCentreThemselvesInTheAir)
{
    move_bike(bike, 0, 10, 0);
    dJointID head = bike->joints[joint_steering_head];
    // Turn the bars by rotating the steering side about the head axis.
    dBodySetAngularVel(bike->bodies[body_steering], 0, 3, 0);
    // 16 ticks at 3 rad/s are at most 0.375 rad; the joints may take some of that, so the test
    // asks for just 0.05.
    for (int i = 0; i < 16; i++)
        step_physics_world();
    dBodySetAngularVel(bike->bodies[body_steering], 0, 0, 0);
    double turned = dJointGetHingeAngle(head);
    ASSERT_GT(std::fabs(turned), 0.05);
    collide_only();
    steer_normal(bike, ground);
    // The torque about the head opposes the turn.
    Vec3 axis = normalized(vec3(bike->model.steering_position) - vec3(bike->model.lower_fork_position));
    const dReal *t = dBodyGetTorque(bike->bodies[body_front_wheel]);
    // A negative product means torque and turn have opposite signs, whichever way the bars went.
    EXPECT_LT((t[0] * axis.x + t[1] * axis.y + t[2] * axis.z) * turned, 0);
    EXPECT_FLOAT_EQ(bike->landing_multiplier, bike->stability.landing_damping_factor);
    dJointGroupEmpty(physics.contacts);
}

TEST_F(StepTest, NonFiniteStateIsCaught)
{
    EXPECT_TRUE(bike_state_finite(bike));
    // A single bad component on one body is enough, even on the swingarm.
    dBodySetLinearVel(bike->bodies[body_swingarm], 0, std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_FALSE(bike_state_finite(bike));
}
