// Without a display: the roost particles (budget, emission, motion, landing,
// the full pool), the cameras of the view modes, the ghost fade and the
// far-to-near billboard order.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "render/roost.h"
#include "render/scene.h"
#include "render/scenery.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "track/billboard.h"
#include "track/camera.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace
{

// Creates the one physics world before the first test runs and destroys it after the last, so the
// bike test has a world for its bodies. Registration happens while namespace-scope variables are
// initialised, ahead of the test run. GoogleTest takes ownership of the registered object and
// deletes it, so nothing here may do so.
struct PhysicsEnvironment : ::testing::Environment {
    void SetUp() override { create_physics_world(); }
    void TearDown() override { destroy_physics_world(); }
};
::testing::Environment *const physics_environment = ::testing::AddGlobalTestEnvironment(new PhysicsEnvironment);

// A flat field at height 0 and the particle pool with its billboards.
class RoostTest : public ::testing::Test
{
  protected:
    Terrain ground{};
    RoostType dirt{};
    // Each test gets a new fixture, so it starts from the same seed and its random counts do not
    // depend on which tests ran before.
    std::mt19937 random{7};

    void SetUp() override
    {
        init_terrain(&ground, 5, 1.0f);
        create_roost_billboards();
        // The defaults go in first; the kind, texture and count set below must come after this
        // call so that they are what the tests see.
        default_roost(&dirt);
        dirt.kind = roost_plain;
        dirt.texture = 1; // drawn; no GL here
        dirt.count = 3;
    }
    void TearDown() override
    {
        free_billboards();
        free_terrain_arrays(&ground);
    }

    // A rear wheel of radius 1 at (10, 1, 10) spinning forward (the bike
    // faces -z) over ground it barely moves on: the contact slips backward.
    static WheelRoost spinning_wheel()
    {
        WheelRoost w{};
        const float point[3] = {10, 0, 10}, normal[3] = {0, 1, 0}, centre[3] = {10, 1, 10};
        std::copy(point, point + 3, w.point);
        std::copy(normal, normal + 3, w.normal);
        std::copy(centre, centre + 3, w.centre);
        w.velocity[2] = -5;
        w.angular_velocity[0] = -40; // about +x: the bottom moves toward +z
        // Must agree with the two velocities above. The contact lies one radius below the centre,
        // so (-40, 0, 0) x (0, -1, 0) gives +40 along z; the wheel's own -5 leaves 35.
        w.slip[2] = 35;
        w.axle[0] = 1;
        w.angle_limit = (float)M_PI / 8;
        return w;
    }
};

TEST_F(RoostTest, BudgetFollowsTheDensityInPercent)
{
    EXPECT_EQ(roost_budget(0, random), 0);
    // A whole number of hundreds leaves no fraction to draw for, so 1000 % is exactly 10 on any
    // draw.
    EXPECT_EQ(roost_budget(1000, random), 10);
    // 150 %: one particle per type, and a second on about half of the ticks.
    int twos = 0;
    for (int i = 0; i < 1000; i++) {
        int b = roost_budget(150, random);
        ASSERT_TRUE(b == 1 || b == 2) << b;
        twos += b == 2;
    }
    // 1000 even draws have a standard deviation of about 16, so 80 allows some five of them: a
    // wrong share fails, an unlucky seed hardly can.
    EXPECT_NEAR(twos, 500, 80);
}

TEST_F(RoostTest, SlippingWheelThrowsUpAndBackWithinItsSprayAngle)
{
    WheelRoost w = spinning_wheel();
    EXPECT_EQ(emit_wheel_roost(w, &dirt, 1, 0, 10, random), 3);
    // The type asks for 3 particles a tick, but the budget argument is 2 and the smaller one wins.
    // With the 3 from the call before, the pool then holds 5.
    EXPECT_EQ(emit_wheel_roost(w, &dirt, 1, 1, 2, random), 2) << "limited by the budget";
    EXPECT_EQ(roost.active_count, 5);
    // Active particles form a list linked by node index, and a negative index ends it.
    for (int i = roost.active; i >= 0; i = roost.nodes[i].next) {
        const RoostNode &n = roost.nodes[i];
        const Billboard &b = billboards.items[n.billboard];
        EXPECT_EQ(b.texture, 1u);
        EXPECT_FLOAT_EQ(b.height, dirt.size);
        // Turned by at most pi/8 about the axle from the contact, behind it
        // (and spread along its path over the tick).
        float back = n.position[2] - 10, up = n.position[1];
        EXPECT_GE(back, -1e-3f);
        // This is the angle at the wheel's centre, 1 above the ground, between straight down and
        // the particle. A particle at the contact gives atan2(0, 1) = 0; one turned by pi/8 sits
        // 0.38 back and 0.08 up. The extra 0.25 covers the spread along the path.
        EXPECT_LE(std::atan2(back, 1 - up), (float)M_PI / 8 + 0.25f);
        EXPECT_GT(n.velocity[2], 0) << "thrown backward";
    }

    // Only the slip changes and the budget stays ample, so a result of 0 can come from the
    // threshold alone.
    w.slip[2] = dirt.slip_threshold * 0.5f;
    EXPECT_EQ(emit_wheel_roost(w, &dirt, 1, 2, 10, random), 0) << "below the slip threshold";
}

TEST_F(RoostTest, FractionalCountEmitsOnAboutThatShareOfTicks)
{
    dirt.count = 0.5f;
    WheelRoost w = spinning_wheel();
    int ticks_with_roost = 0;
    for (int t = 0; t < 400; t++) {
        // With a count of 0.5 a tick yields either no particle or one, so ticks are counted rather
        // than particles. Over 400 ticks the standard deviation is 10, and the tolerance of 40 is
        // four of them.
        ticks_with_roost += emit_wheel_roost(w, &dirt, 1, t, 10, random) > 0;
        move_roost(ground);
    }
    EXPECT_NEAR(ticks_with_roost, 200, 40);
}

TEST_F(RoostTest, SplashGoesToBothSidesOfTheWheel)
{
    dirt.kind = roost_splash;
    dirt.count = 2;
    dirt.randomize = 0;
    WheelRoost w = spinning_wheel();
    ASSERT_EQ(emit_wheel_roost(w, &dirt, 1, 0, 10, random), 2);
    int left = 0, right = 0;
    for (int i = roost.active; i >= 0; i = roost.nodes[i].next) {
        const RoostNode &n = roost.nodes[i];
        // The axle lies along x, so the sign of the x velocity tells which side of the wheel a
        // particle leaves on.
        left += n.velocity[0] < 0;
        right += n.velocity[0] > 0;
        EXPECT_LE(n.velocity[2], 0) << "along the wheel's path";
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
}

TEST_F(RoostTest, ParticlesFlyFadeAndLandOnlyWhenFalling)
{
    WheelRoost w = spinning_wheel();
    dirt.count = 1;
    dirt.randomize = 0;
    ASSERT_EQ(emit_wheel_roost(w, &dirt, 1, 0, 1, random), 1);
    RoostNode &n = roost.nodes[roost.active];
    // Kept apart from the node, because landing puts the node back on the free list while the
    // billboard is still checked afterwards.
    int billboard = n.billboard;
    // Thrown upward from below the ground: it flies on while it rises.
    n.position[1] = -0.5f;
    // Replaces the emitted velocity, so that the flight time below follows from a known throw
    // straight up.
    n.velocity[0] = 0, n.velocity[1] = 20, n.velocity[2] = 0;
    move_roost(ground);
    EXPECT_EQ(roost.active_count, 1);
    EXPECT_EQ(billboards.items[billboard].color[3], 255 - 2) << "alpha fades by 2 a tick";
    // Growth is given per second and a second has 128 ticks, so one move adds 1/128 of it.
    EXPECT_NEAR(billboards.items[billboard].height, dirt.size + dirt.grow / 128, 1e-6f);
    // Starts at 1 for the move already made above. The cap of 1000 turns a particle that never
    // lands into a failed check instead of an endless loop.
    int ticks = 1;
    while (roost.active_count > 0 && ticks < 1000)
        move_roost(ground), ticks++;
    // Up at about 20 ft/s against gravity and drag: down again in a little over a second.
    EXPECT_GT(ticks, 128);
    // Without drag, 20 ft/s against 32 ft/s² lasts about 40 / 32 = 1.25 s, or 160 ticks, which
    // lies well between the two bounds.
    EXPECT_LT(ticks, 200);
    EXPECT_EQ(billboards.items[billboard].texture, 0u) << "hidden once landed";
    // The pointer difference turns the node back into its index. Since freed nodes go to the head,
    // the one that landed last is the next to be handed out.
    EXPECT_EQ(roost.free, (int)(&n - roost.nodes)) << "back at the head of the free list";
}

TEST_F(RoostTest, FullPoolDropsNewParticlesUntilOneLands)
{
    WheelRoost w = spinning_wheel();
    dirt.count = 10;
    // Nothing is moved between emissions, so no particle can land and the pool only fills. The
    // tick limit ends the loop if emission stops early, and the assertion after it then fails.
    for (int t = 0; roost.active_count < roost_pool_size && t < 1000; t++)
        emit_wheel_roost(w, &dirt, 1, t, 10, random);
    ASSERT_EQ(roost.active_count, roost_pool_size);
    EXPECT_EQ(emit_wheel_roost(w, &dirt, 1, 0, 10, random), 0);
    // All flying high but one, which falls below the ground: the next
    // emission gets its node.
    for (int i = roost.active; i >= 0; i = roost.nodes[i].next)
        roost.nodes[i].position[1] = 50, roost.nodes[i].velocity[1] = 10;
    // Lowered after the loop has raised every particle, or it would be lifted with the rest. The
    // others are at height 50 and rising, so a single move cannot land them.
    RoostNode &n = roost.nodes[roost.active];
    n.position[1] = -1, n.velocity[1] = -1;
    move_roost(ground);
    EXPECT_EQ(roost.active_count, roost_pool_size - 1);
    // Both count and budget allow 10, but one free node means one particle.
    EXPECT_EQ(emit_wheel_roost(w, &dirt, 1, 1, 10, random), 1);
}

// Columns of a view's rotation: right, up, backward.
void expect_axes(const SceneView &v, const float right[3], const float backward[3])
{
    // The first index is the world axis and the second the view axis, so each expected vector is
    // compared down a column.
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(v.rotation[i][0], right[i], 1e-4f) << "right " << i;
        EXPECT_NEAR(v.rotation[i][2], backward[i], 1e-4f) << "backward " << i;
    }
}

TEST(SceneCameras, TrackCameraLooksAlongYawAndPitch)
{
    // Both the sine and cosine of pi/4. Pitched up at yaw 0 the camera looks along (0, r, r), and
    // the expected backward axis is its negative.
    const float r = std::sqrt(0.5f);
    struct Case {
        const char *name;
        float yaw, pitch;
        float right[3], backward[3];
    } cases[] = {
        {"yaw 0 looks along +z", 0, 0, {-1, 0, 0}, {0, 0, -1}},
        {"yaw pi/2 looks along +x", (float)M_PI / 2, 0, {0, 0, 1}, {-1, 0, 0}},
        {"pitched up by pi/4", 0, (float)M_PI / 4, {-1, 0, 0}, {0, -r, -r}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackCamera cam{{5, 6, 7}, c.yaw, c.pitch, 0, 0, 40, 0};
        SceneView v{};
        track_camera_view(&v, cam);
        EXPECT_EQ(v.eye[0], 5);
        EXPECT_EQ(v.eye[2], 7);
        EXPECT_EQ(v.fov, 40);
        expect_axes(v, c.right, c.backward);
    }
}

TEST(SceneCameras, RiderEyeAndOrbitFollowTheBike)
{
    Bike *bike = create_bike("450sxf(2018)", 0, "7", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    // ODE returns a pointer to the body's own position, not a copy, so it may be read only until
    // the bike is destroyed.
    const dReal *rider = dBodyGetPosition(bike->bodies[body_rider]);
    const float *neck = bike->model.neck;
    // The bike stands unturned: its axes are the world's.
    SceneView low{}, high{}, tilted{};
    rider_eye_view(&low, bike, 0, 0);
    rider_eye_view(&high, bike, 1, 0);
    // The last argument is in degrees: 30 here is checked against the sine and cosine of pi/6
    // below.
    rider_eye_view(&tilted, bike, 0, 30);
    EXPECT_GT(low.eye[1], (float)rider[1] + neck[1]);
    EXPECT_GT(high.eye[1], low.eye[1] + 0.25f);
    EXPECT_NEAR(low.eye[0], (float)rider[0], 1e-4f);
    const float right[3] = {1, 0, 0}, backward[3] = {0, 0, 1};
    expect_axes(low, right, backward);
    const float s = std::sin((float)M_PI / 6), c = std::cos((float)M_PI / 6);
    const float tilted_back[3] = {0, s, c}; // looking down ahead
    expect_axes(tilted, right, tilted_back);

    struct Case {
        const char *name;
        float angle;
        float side[2]; // where the camera stands from the target, horizontally
    } cases[] = {{"angle 0: on the -z side", 0, {0, -1}}, {"angle pi/2: on the -x side", (float)M_PI / 2, {-1, 0}}};
    ChaseCamera orbit = {{0, 2.52f, 0.52f}, 10, 5, false};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SceneView v{};
        orbit_view(&v, bike, orbit, k.angle);
        const dReal *frame = dBodyGetPosition(bike->bodies[body_frame]);
        // The orbit's target is offset from the frame by 0.52 along z, so that is added before
        // measuring. At angle 0 the eye must then be at frame z + 0.52 - 10.
        float dx = v.eye[0] - (float)frame[0], dz = v.eye[2] - ((float)frame[2] + 0.52f);
        EXPECT_NEAR(dx, k.side[0] * 10, 1e-3f);
        EXPECT_NEAR(dz, k.side[1] * 10, 1e-3f);
    }
    destroy_bike(bike);
}

TEST(SceneCameras, DigitsSelectTrackCamerasUpToTheLast)
{
    TrackCamera three[3] = {};
    track_cameras.items = three, track_cameras.count = 3;
    // Numbers past the end are held to the last camera, so 8 with three cameras selects 2, while
    // -1 stays -1 for the free camera.
    struct Case {
        int number, expected;
    } cases[] = {{-1, -1}, {0, 0}, {2, 2}, {8, 2}};
    for (const Case &c : cases) {
        select_track_camera(c.number);
        EXPECT_EQ(view_cameras.track_camera, c.expected) << c.number;
        EXPECT_TRUE(view_cameras.cut);
    }
    // The list points at a local array, so it is emptied before that array goes out of scope; the
    // empty list also serves the last check.
    track_cameras.items = nullptr, track_cameras.count = 0;
    select_track_camera(4);
    EXPECT_EQ(view_cameras.track_camera, -1) << "no track cameras: the free one";
}

TEST(SceneGhosts, FadeOutWithinTheFadeDistance)
{
    struct Case {
        // The ghost is hidden up to half the fade distance and then appears linearly: 7.5 of 10
        // gives 2 * 0.75 - 1 = 0.5. A fade distance of 0 turns fading off, even at distance 0.
        float distance, fade, expected;
    } cases[] = {{0, 10, 0}, {5, 10, 0}, {7.5f, 10, 0.5f}, {10, 10, 1}, {40, 10, 1}, {0, 0, 1}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(ghost_fade(c.distance, c.fade), c.expected) << c.distance << " of " << c.fade;
}

TEST(SceneBillboards, KeysSortFarToNearAndDropWhatIsBehind)
{
    // Looking along -z from z = 0: backward is +z, so nearer means a larger key.
    const float backward[3] = {0, 0, 1};
    Billboard far{}, near{}, behind{};
    far.position[2] = -100, near.position[2] = -10, behind.position[2] = 5;
    // A billboard at the origin, where the eye is, gives the dividing key: smaller keys lie ahead
    // and larger ones behind.
    int64_t eye = billboard_depth_key(Billboard{}, backward, false);
    EXPECT_LT(billboard_depth_key(far, backward, false), billboard_depth_key(near, backward, false));
    EXPECT_LT(billboard_depth_key(near, backward, false), eye);
    EXPECT_GT(billboard_depth_key(behind, backward, false), eye);

    std::mt19937 random(3);
    std::vector<uint32_t> keys(500), scratch(500);
    std::vector<int> index(500), index_scratch(500);
    // Shifts of 0, 8 and 16 bits mix keys of up to 32, 24 and 16 bits, so the sort also meets keys
    // whose upper bytes are zero.
    for (int i = 0; i < 500; i++)
        keys[i] = random() >> (i % 3 * 8), index[i] = i;
    std::vector<uint32_t> original = keys;
    radix_sort_keys(keys.data(), index.data(), 500, scratch.data(), index_scratch.data());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Sorted keys alone would not show that the indices moved with them, so each index must still
    // lead to its key in the unsorted copy.
    for (int i = 0; i < 500; i++)
        EXPECT_EQ(original[index[i]], keys[i]);
}

} // namespace

TEST(SceneBillboards, ReorderLengthensRunsOnlyWhereNothingOverlaps)
{
    // Far to near: A B A B; the boxes of 1 and 2 overlap, 3 stands apart.
    const ScreenBox boxes[] = {{0, 0, 1, 1}, {2, 0, 3, 1}, {2.5f, 0, 3.5f, 1}, {5, 0, 6, 1}};
    // In the first case box 2 cannot pass box 1, as they share x from 2.5 to 3, so box 1 is drawn
    // next; box 3 has its texture and is clear of box 2, which gives 0, 1, 3, 2. In the fourth,
    // box 3 lies too far down the order for a lookahead of 1.
    struct Case {
        const char *what;
        std::vector<unsigned> textures;
        int lookahead;
        std::vector<int> expected;
    } cases[] = {
        {"an A stays behind the B it overlaps; the last B passes the A", {1, 2, 1, 2}, 8, {0, 1, 3, 2}},
        {"no reorder without a lookahead", {1, 2, 1, 2}, 0, {0, 1, 2, 3}},
        {"the last A moves up past two Bs it does not overlap", {1, 2, 2, 1}, 8, {0, 3, 1, 2}},
        {"nor beyond the lookahead", {1, 2, 2, 1}, 1, {0, 1, 2, 3}},
        {"one texture: nothing moves", {1, 1, 1, 1}, 8, {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        std::vector<int> order = {0, 1, 2, 3};
        reorder_for_batches(order.data(), 4, boxes, c.textures.data(), c.lookahead);
        EXPECT_EQ(order, c.expected) << c.what;
    }
}
