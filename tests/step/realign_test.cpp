/*
 * Checks what dab_support does with a bike lying on its side. In a race, a bike facing away from
 * its next gate is lifted by the wheels; otherwise the frame is pushed back up. The gates and race
 * seams must be set before the call, and since the world is not stepped afterwards, the forces
 * read from ODE are those of that one call.
 */
#include <cmath>

#include "sim/rider.h"
#include "sim/step_body.h"
#include "step_fixture.h"
#include "track/gates.h"

namespace
{
bool racing()
{
    return true;
}
int one_gate_passed(const Bike *)
{
    return 1;
}
} // namespace

class RealignTest : public StepTest
{
  protected:
    void SetUp() override
    {
        StepTest::SetUp();
        rider_race_seams.race_running = racing;
        rider_race_seams.gate_position = one_gate_passed;
    }
    void TearDown() override
    {
        // The seams are global, so leaving them set would make later tests in this binary believe
        // a race is on.
        rider_race_seams = {};
        free_timing_gates();
        StepTest::TearDown();
    }
    // The bike lying over on its left side at rest, the rider sitting.
    void lay_down(float lean)
    {
        reset_bike(bike);
        rotate_bike(bike, 0, 0, 1, lean);
        move_bike(bike, 128, 0, 128);
        bike->aids |= aid_realign;
        bike->controls.sit = 1;
        // One collision pass fills in the wheel loads without moving the bike. A failed ASSERT
        // here leaves just this helper, and the calling test goes on.
        collide_only();
        ASSERT_GT(bike->wheels[wheel_front].load, 0);
        ASSERT_GT(bike->wheels[wheel_rear].load, 0);
    }
};

TEST_F(RealignTest, AFallenBikeFacingAwayIsLiftedAndTurned)
{
    // The next gate (sequence position 1: checkpoint 1) lies behind the bike.
    parse_timing_gates("checkpoints:\n10 [128 0 100] [0 0 -1]\n10 [128 0 200] [0 0 -1]\n"
                       "firstlap:\n0 1\nnormallap:\n0 1\n");
    lay_down(0.6f);
    dab_support(bike, ground);
    double mass = bike->stability.total_mass;
    // Each wheel gets the whole bike's weight at 32 ft/s^2, so together they lift with twice the
    // weight.
    EXPECT_NEAR(dBodyGetForce(bike->bodies[body_front_wheel])[1], 32 * mass, 1e-6);
    EXPECT_NEAR(dBodyGetForce(bike->bodies[body_rear_wheel])[1], 32 * mass, 1e-6);
    // No support torque this tick: the frame gets nothing.
    EXPECT_EQ(dBodyGetForce(bike->bodies[body_frame])[0], 0);
    dJointGroupEmpty(physics.contacts);
}

TEST_F(RealignTest, AFallenBikeFacingTheGateGetsTheSupportInstead)
{
    // The bike stands at z = 128 facing -z, so this second gate at z = 0 is ahead of it.
    parse_timing_gates("checkpoints:\n10 [128 0 100] [0 0 -1]\n10 [128 0 0] [0 0 -1]\n"
                       "firstlap:\n0 1\nnormallap:\n0 1\n");
    lay_down(0.6f);
    dab_support(bike, ground);
    EXPECT_EQ(dBodyGetForce(bike->bodies[body_front_wheel])[1], 0);
    EXPECT_GT(std::fabs(dBodyGetForce(bike->bodies[body_frame])[1]), 0); // pushed back up
    dJointGroupEmpty(physics.contacts);
}

TEST_F(RealignTest, WithoutARaceTheBikeIsOnlySupported)
{
    // An unset seam counts as no race.
    rider_race_seams.race_running = nullptr;
    lay_down(0.6f);
    dab_support(bike, ground);
    EXPECT_EQ(dBodyGetForce(bike->bodies[body_front_wheel])[1], 0);
    EXPECT_GT(bike->controls.dab, 0);
    dJointGroupEmpty(physics.contacts);
}
