/*
 * Checks the pose of the rider's figure: where the feet go, how a limb bends to reach them, how
 * the head tilts and whether the bones fit together. Most expected points are worked out from the
 * bike model's own hips and pegs, carried into the world by the body they belong to, so they
 * follow the bike wherever a test puts it. After a crash the feet are free points with their own
 * position and velocity, which move_foot_points advances and place_feet reads.
 */
#include <cmath>

#include "sim/figure.h"
#include "sim/limb.h"
#include "sim/rider.h"
#include "sim/step_body.h"
#include "step_fixture.h"

// Side 0 is left and anything else right, the same order as the foot and weight arrays.
static Vec3 peg(const Bike *bike, int side)
{
    return body_point(bike->bodies[body_frame], vec3(side == 0 ? bike->model.left_peg : bike->model.right_peg));
}

TEST_F(StepTest, FeetStayOnThePegsWithoutDab)
{
    FootPlacement f = place_feet(bike, ground);
    for (int i = 0; i < 2; i++) {
        EXPECT_LT(length(f.foot[i] - peg(bike, i)), 1e-9);
        // A foot on its peg has zero weight; one put down on the ground has a positive weight.
        EXPECT_EQ(f.weight[i], 0);
    }
}

TEST_F(StepTest, DabPutsTheFootOnTheLowSide)
{
    // A positive lean is to the left. At 0.05 rad the bike is nearly upright and both feet go
    // down.
    struct Case {
        float lean;
        bool left_down, right_down;
    } cases[] = {{0.2f, true, false}, {-0.2f, false, true}, {0.05f, true, true}};
    for (const Case &c : cases) {
        // Starting from a reset bike keeps one case's lean from adding to the next.
        reset_bike(bike);
        rotate_bike(bike, 0, 0, 1, c.lean);
        move_bike(bike, 128, 0, 128);
        bike->controls.dab = 1;
        FootPlacement f = place_feet(bike, ground);
        EXPECT_EQ(f.weight[0] > 0, c.left_down) << c.lean;
        EXPECT_EQ(f.weight[1] > 0, c.right_down) << c.lean;
        if (c.lean == 0.2f) {
            const BikeModel &m = bike->model;
            dBodyID rider = bike->bodies[body_rider];
            Vec3 hl = body_point(rider, vec3(m.left_hip)), hr = body_point(rider, vec3(m.right_hip));
            // The lean as a share of 45 degrees: 0.2 * 4 / pi = 0.255. The foot then stands (1 -
            // 0.255) / 2 = 0.373 hip widths outside the left hip and 0.625 * 0.255 = 0.159 behind
            // it. The more the bike leans, the less the foot goes sideways and the more it goes
            // back.
            double k = 0.2 * 4 / M_PI;
            Vec3 fwd = body_axis(bike->bodies[body_frame], 0, 0, -1);
            Vec3 want = hl - (hr - hl) * ((1 - k) / 2) - fwd * (0.625 * k);
            EXPECT_NEAR(f.foot[0].x, want.x, 1e-5);
            EXPECT_NEAR(f.foot[0].z, want.z, 1e-5);
            EXPECT_NEAR(f.foot[0].y, 0.125, 1e-5);
            EXPECT_LT(length(f.foot[1] - peg(bike, 1)), 1e-9);
            // Half the dab: half way between peg and that spot.
            bike->controls.dab = 0.5f;
            FootPlacement h = place_feet(bike, ground);
            Vec3 mid = (peg(bike, 0) + f.foot[0]) * 0.5;
            EXPECT_LT(length(h.foot[0] - mid), 1e-5);
        }
    }
}

TEST_F(StepTest, CrashedFeetFollowTheFreePointsAndComeBack)
{
    crash_bike(bike);
    store(Vec3{100, 0.25, 100}, bike->feet[0].position);
    store(Vec3{101, 0.25, 100}, bike->feet[1].position);
    // With this much time left the feet are exactly the free points; by 64 the pull back to the
    // bike has moved the foot by more than 1.
    bike->crash_timer = 200;
    FootPlacement f = place_feet(bike, ground);
    EXPECT_LT(length(f.foot[0] - Vec3{100, 0.25, 100}), 1e-9);
    EXPECT_EQ(f.weight[0], 1);
    bike->crash_timer = 64; // the references pull them almost fully
    f = place_feet(bike, ground);
    EXPECT_GT(length(f.foot[0] - Vec3{100, 0.25, 100}), 1);
}

TEST(Limb, OutOfReachBendsAtNinetyFivePercent)
{
    Vec3 s{0, 0, 0}, t{10, 0, 0};
    // The target is 10 away but the limb is 2 long, so the reach is cut to 0.95 * 2 = 1.9. The
    // joint keeps its distance from the start, while the far end falls short of the target.
    Vec3 j = solve_limb(s, 1, t, 1, {1, 1, 0});
    EXPECT_NEAR(length(j - s), 1, 1e-9);
    EXPECT_NEAR(j.x, 0.95, 1e-9); // half of 1.9 along the reach
    EXPECT_GT(j.y, 0);            // towards the hint
}

TEST(Limb, JointMeetsBothLengthsWithinReach)
{
    Vec3 s{0, 0, 0}, t{1, 1, 0};
    // The target is 1.41 away, well inside 0.95 * 2.2 = 2.09, so both lengths can hold exactly.
    Vec3 j = solve_limb(s, 1, t, 1.2, {0, 2, 5});
    EXPECT_NEAR(length(j - s), 1, 1e-9);
    EXPECT_NEAR(length(t - j), 1.2, 1e-9);
}

static double head_pitch_degrees(const HeadPose &h)
{
    // The head's z axis: how far above the rearward horizontal it points.
    const float *z = h.axes[2];
    // The z axis points backwards out of the head, so the higher it rises, the further down the
    // face looks.
    return std::atan2(z[1], std::sqrt(z[0] * z[0] + z[2] * z[2])) * 180 / M_PI;
}

TEST_F(StepTest, HeadLooksDownAndRaisesItsEyesWithSpeed)
{
    EXPECT_NEAR(head_pitch_degrees(pose_head(bike)), 30.7, 0.1);
    // Forward is -z. Nearly all of the change comes by 29 ft/s; doubling the speed adds only about
    // 0.3 degrees.
    dBodySetLinearVel(bike->bodies[body_rider], 0, 0, -29);
    EXPECT_NEAR(head_pitch_degrees(pose_head(bike)), 26.6, 0.2);
    dBodySetLinearVel(bike->bodies[body_rider], 0, 0, -59);
    EXPECT_NEAR(head_pitch_degrees(pose_head(bike)), 26.3, 0.2);
}

TEST_F(StepTest, FigureBonesAreRotationsAtTheirJoints)
{
    FigureBone bones[bone_count];
    pose_figure(bike, ground, bones);
    for (const FigureBone &b : bones) {
        for (int r = 0; r < 3; r++)
            EXPECT_NEAR(length(vec3(b.rotation[r])), 1, 1e-4);
        // Unit rows with the first two at right angles; the third row is checked for length alone.
        EXPECT_NEAR(dot(vec3(b.rotation[0]), vec3(b.rotation[1])), 0, 1e-4);
    }
    // Feet on the pegs: shin and thigh both bend about axes across the hips.
    Vec3 hip = body_point(bike->bodies[body_rider], vec3(bike->model.left_hip));
    Vec3 across = body_point(bike->bodies[body_rider], vec3(bike->model.right_hip)) - hip;
    // A zero product means the bone's third axis is square to the line between the hips, so the
    // leg does not twist sideways.
    EXPECT_NEAR(dot(vec3(bones[bone_left_shin].rotation[2]), across), 0, 1e-4);
    EXPECT_NEAR(dot(vec3(bones[bone_left_thigh].rotation[2]), across), 0, 1e-4);
    EXPECT_LT(length(vec3(bones[bone_left_thigh].translation) - hip), 1e-5);
}

TEST_F(StepTest, FreeFeetFallToTheGroundWithinReachOfTheHips)
{
    // Lifted so that the feet have room to fall.
    move_bike(bike, 0, 3, 0);
    crash_bike(bike);
    for (FootPoint &f : bike->feet) {
        f.velocity[0] = 30; // flung sideways
        f.velocity[1] = f.velocity[2] = 0;
    }
    dBodySetLinearVel(bike->bodies[body_rider], 0, 0, 0);
    // The world is not stepped, so the hips stay put while the feet move for 256 ticks, two
    // seconds.
    for (int i = 0; i < 256; i++)
        move_foot_points(bike, ground);
    const BikeModel &m = bike->model;
    for (int side = 0; side < 2; side++) {
        Vec3 foot = vec3(bike->feet[side].position);
        Vec3 hip = body_point(bike->bodies[body_rider], vec3(side == 0 ? m.left_hip : m.right_hip));
        EXPECT_LE(length(foot - hip), m.thigh_length + m.shin_length + 1e-4);
        EXPECT_GE(foot.y, 0.25 - 1e-5);
        EXPECT_LE(dot(foot - hip, body_axis(bike->bodies[body_rider], 0, 1, 0)), 1e-5); // below the hip
    }
    // At 4 per second a full dab is gone after 32 of the 256 ticks.
    EXPECT_EQ(bike->controls.dab, 0); // falls 4 per second, never below 0
}
