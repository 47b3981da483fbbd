/*
 * Packs known values into a rider state record, poses a bike from it and reads the bodies and
 * joints back through the physics engine. StateValues holds the readable values, encode turns them
 * into bytes through put, and pose_from_state or pose_from_states takes them from there. Encoding
 * scales positions by the shared terrain, so the fixture must set that up before a test encodes
 * anything. The tolerances mostly follow from how coarsely each field is stored.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "sim/collision_math.h"
#include "sim/pose.h"
#include "sim_fixture.h"

namespace
{

// Stores a fraction from 0 to 1 as an unsigned integer, lowest byte first, rounded to nearest. One
// byte of 0.5 gives floor(127.5 + 0.5) = 128. Values outside the range are clamped, so an
// impossible angle or position saturates instead of wrapping. At most three bytes work, since a
// shift by 32 is undefined for a 32-bit number.
void put(uint8_t *p, double v, int bytes)
{
    v = std::clamp(v, 0.0, 1.0);
    uint32_t n = static_cast<uint32_t>(std::floor(v * ((1u << (8 * bytes)) - 1) + 0.5));
    for (int i = 0; i < bytes; i++)
        p[i] = (n >> (8 * i)) & 255;
}

// The defaults describe an upright bike with every joint at zero, so a test sets only what it is
// about. The quaternion has its scalar part first.
struct StateValues {
    double x = 100, y = 5, z = 200;
    double q[4] = {1, 0, 0, 0};
    double steering = 0, swingarm = 0, fork = 0;
    double rider_offset[3] = {0, 2.52, 0.52};
    double front_wheel = 0, rear_wheel = 0;
    int gear_byte = 2;
    double rpm = 6000;
};

// The 39-byte record, written the way the recorder writes it.
void encode(const Bike *bike, const StateValues &v, uint8_t *r)
{
    // Height is measured from the lowest ground but divided by the world's width, so all three
    // axes share one step: 512 / 16777215, about 0.00003 ft.
    double s = terrain.world_size, ymin = terrain.min_height;
    put(r, v.x / s, 3);
    put(r + 3, (v.y - ymin) / s, 3);
    put(r + 6, v.z / s, 3);
    for (int i = 0; i < 4; i++)
        put(r + 9 + 2 * i, (v.q[i] + 1) / 2, 2);
    // Steering covers -45 to 45 degrees in one byte, a step of about 0.006 rad.
    put(r + 17, (v.steering + M_PI / 4) * 2 / M_PI, 1);
    // Swingarm and fork run from minus their full travel up to 0. A positive value would be
    // clamped to 0.
    double t = bike->model.linkage_curve[2], l = bike->model.fork_travel;
    put(r + 18, (v.swingarm + t) / t, 1);
    put(r + 19, (v.fork + l) / l, 1);
    for (int i = 0; i < 3; i++)
        put(r + 20 + 2 * i, (v.rider_offset[i] + 16) / 32, 2);
    // The second quaternion repeats the frame's.
    for (int i = 0; i < 4; i++)
        put(r + 26 + 2 * i, (v.q[i] + 1) / 2, 2);
    put(r + 34, (v.front_wheel + M_PI) / (2 * M_PI), 1);
    put(r + 35, (v.rear_wheel + M_PI) / (2 * M_PI), 1);
    r[36] = static_cast<uint8_t>(v.gear_byte);
    put(r + 37, v.rpm / 32768, 2);
}

class PoseTest : public BikeTest
{
  protected:
    void SetUp() override
    {
        BikeTest::SetUp();
        // The base fixture comes first and is torn down last, so the bike exists for as long as
        // this terrain does.
        init_terrain(&terrain, 8, 1.0f); // 512 ft square, flat at 0
    }
    void TearDown() override
    {
        free_terrain_arrays(&terrain);
        terrain = {};
        BikeTest::TearDown();
    }
    double slider() const { return dJointGetSliderPosition(bike->joints[joint_fork]); }
    double hinge(int j) const { return dJointGetHingeAngle(bike->joints[j]); }
};

} // namespace

// The values differ in size and sign, so two swapped fields or a lost sign would show.
TEST_F(PoseTest, AStateSetsEveryJointToItsRecordedValue)
{
    StateValues v;
    v.steering = 0.3;
    v.swingarm = -0.2;
    v.fork = -0.4;
    v.front_wheel = 1.0;
    v.rear_wheel = -2.0;
    v.q[0] = std::cos(0.4);
    // Half angles: cos 0.4 and sin 0.4 make a turn of 0.8 rad.
    v.q[2] = std::sin(0.4); // turned about y
    uint8_t r[rider_state_size];
    encode(bike, v, r);
    pose_from_state(bike, r, 5);

    EXPECT_NEAR(position(body_frame)[0], 100, 1e-3);
    EXPECT_NEAR(position(body_frame)[2], 200, 1e-3);
    EXPECT_NEAR(hinge(joint_steering_head), 0.3, 0.01);
    EXPECT_NEAR(hinge(joint_swingarm_pivot), -0.2, 0.01);
    EXPECT_NEAR(slider(), -0.4, 0.01);
    // A wheel angle has one byte for a full turn, a step of 0.025 rad, so rounding alone can be
    // off by 0.012.
    EXPECT_NEAR(hinge(joint_front_axle), 1.0, 0.02);
    EXPECT_NEAR(hinge(joint_rear_axle), -2.0, 0.02);
    // The axles stay where the model puts them on fork and swingarm.
    dVector3 anchor1, anchor2;
    // The engine works out a hinge's anchor once from each of its two bodies. The two points agree
    // only if both bodies were placed consistently; a gap would make the joint yank them together
    // on the next step.
    dJointGetHingeAnchor(bike->joints[joint_front_axle], anchor1);
    dJointGetHingeAnchor2(bike->joints[joint_front_axle], anchor2);
    EXPECT_LT(distance(anchor1, anchor2), 1e-6);
    dJointGetHingeAnchor(bike->joints[joint_swingarm_pivot], anchor1);
    dJointGetHingeAnchor2(bike->joints[joint_swingarm_pivot], anchor2);
    EXPECT_LT(distance(anchor1, anchor2), 1e-6);
    // Turning about y leaves the height of the rider's offset unchanged.
    EXPECT_NEAR(position(body_rider)[1], 5 + 2.52, 1e-3);
    EXPECT_EQ(bike->controls.gear, 2);
    EXPECT_NEAR(bike->drive.engine_speed, 6000 * 2 * M_PI / 60, 1);
}

TEST_F(PoseTest, AZeroQuaternionPosesUprightInsteadOfNaN)
{
    StateValues v;
    v.q[0] = 0;
    uint8_t r[rider_state_size];
    encode(bike, v, r);
    for (int i = 9; i < 17; i++)
        r[i] = i % 2 ? 0xff : 0x7f; // every component 2 * 32767/65535 - 1, almost 0
    pose_from_state(bike, r, 5);
    for (int body = 0; body < bike_body_count; body++)
        for (int k = 0; k < 3; k++)
            ASSERT_TRUE(std::isfinite(position(body)[k]));
    // Merely normalising four equal components would give a 120 degree turn with 0 in this entry,
    // so the 1 shows that the near-zero quaternion was not scaled up.
    EXPECT_NEAR(dBodyGetRotation(bike->bodies[body_frame])[0], 1, 1e-9);
}

TEST_F(PoseTest, FormatFourRiderTravelSpansTheModelRange)
{
    uint8_t r[rider_state_v4_size];
    StateValues v;
    uint8_t full[rider_state_size];
    encode(bike, v, full);
    memcpy(r, full, 20);
    r[21] = r[22] = 128;
    r[23] = 1;
    r[24] = r[25] = 0;
    const BikeModel &m = bike->model;
    // The frame is recorded unturned, so the model's travel direction can be compared with world
    // offsets directly.
    Vec3 dir = normalized(vec3(m.rider_travel_direction));
    struct Case {
        uint8_t travel;
        double along;
    } cases[] = {{0, m.rider_travel_range[0]}, {255, m.rider_travel_range[1]}};
    for (const Case &c : cases) {
        r[20] = c.travel;
        pose_from_state(bike, r, 4);
        Vec3 offset = vec3(position(body_rider)) - vec3(position(body_frame));
        Vec3 rest = vec3(m.rider_position) - vec3(m.frame_position);
        // Within the quantised frame orientation of the record.
        EXPECT_NEAR(dot(offset - rest, dir), c.along, 1e-3) << int(c.travel);
        // What remains after taking out the travel must vanish: the rider slides along the line
        // and not sideways.
        EXPECT_NEAR(length(offset - rest - dir * c.along), 0, 1e-3);
    }
}

TEST_F(PoseTest, GearSevenPutsTheRiderDownAndAnyOtherGearRemountsHim)
{
    StateValues v;
    // The low four bits carry the gear and the high four the throttle, where 15 is full. The
    // throttle must still read 0 while the rider is down.
    v.gear_byte = 7 | (15 << 4);
    uint8_t r[rider_state_size];
    encode(bike, v, r);
    pose_from_state(bike, r, 5);
    EXPECT_EQ(bike->crash_timer, 128);
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), nullptr);
    EXPECT_EQ(bike->controls.throttle, 0);

    v.gear_byte = 5 | (15 << 4); // the 450 has no sixth gear, and gear 5 is the fifth
    encode(bike, v, r);
    pose_from_state(bike, r, 5);
    EXPECT_EQ(bike->crash_timer, 0);
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), bike->bodies[body_rider]);
    EXPECT_EQ(bike->controls.gear, 4);
    EXPECT_FLOAT_EQ(bike->controls.throttle, 1);
    EXPECT_NEAR(position(body_rider)[1], 5 + 2.52, 1e-3);
}

TEST_F(PoseTest, PoseFromStatesMovesAsFromAToBAndASpanOfZeroCountsAsOne)
{
    // An inactive bike is placed at the pose outright; an active one is only pulled towards it by
    // forces.
    deactivate_bike(bike);
    StateValues va, vb;
    vb.x = va.x + 0.5;
    uint8_t a[rider_state_size], b[rider_state_size];
    encode(bike, va, a);
    encode(bike, vb, b);
    double speeds[2];
    int spans[2] = {0, 1};
    for (int i = 0; i < 2; i++) {
        pose_from_states(bike, b, a, b, spans[i], 5);
        speeds[i] = dBodyGetLinearVel(bike->bodies[body_frame])[0];
    }
    // Half a foot in one tick, at 128 ticks a second, is 64 ft/s. A span of 0 must not divide by
    // zero.
    EXPECT_NEAR(speeds[0], 0.5 * 128, 0.5);
    EXPECT_DOUBLE_EQ(speeds[0], speeds[1]);
    EXPECT_NEAR(position(body_frame)[0], vb.x, 1e-3);
}

TEST_F(PoseTest, APosedBikeBelowTheGroundIsLifted)
{
    deactivate_bike(bike);
    StateValues v;
    v.y = 0.2; // frame far too low: the rear wheel would be under the ground
    uint8_t r[rider_state_size];
    encode(bike, v, r);
    pose_from_states(bike, r, r, r, 1, 5);
    double lowest = position(body_rear_wheel)[1] - bike->model.rear_rim_radius;
    EXPECT_NEAR(lowest, 0, 1e-4);
}

TEST_F(PoseTest, AnActiveBikeIsPulledOnlyOnceItsActivityHasFaded)
{
    StateValues vp;
    vp.x = 101;
    // The move is relative and adds nothing to y, so the height may be read before it, but z must
    // be read after. That leaves an error of about one foot along x.
    vp.y = position(body_frame)[1];
    uint8_t p[rider_state_size];
    move_bike(bike, 100, 0, 200);
    vp.z = position(body_frame)[2];
    encode(bike, vp, p);
    activate_bike(bike);
    pose_from_states(bike, p, p, p, 4, 5);
    EXPECT_EQ(dBodyGetForce(bike->bodies[body_frame])[0], 0); // freshly hit: free
    bike->activity = 0.3f;
    pose_from_states(bike, p, p, p, 4, 5);
    // No world step runs in between, so forces add up on the body. The first call added none,
    // which makes this the pull of one call.
    EXPECT_NEAR(dBodyGetForce(bike->bodies[body_frame])[0], 2500, 1); // 5000 + 45000 * 0.4, capped
}
