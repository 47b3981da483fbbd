// The key camera: keyframes from the free camera, deleting the nearest one,
// and the path played back along the race tick.
#include <cmath>

#include "console_fixture.h"
#include "render/console_game.h"
#include "render/scene.h"

namespace
{
KeyFrame at(float x, int tick, float yaw = 0)
{
    KeyFrame k{{x, 0, 0}, {}, 90, tick};
    yaw_pitch_rotation(yaw, 0, k.rotation);
    return k;
}

std::vector<int> ticks()
{
    std::vector<int> t;
    for (const KeyFrame &k : console.keys)
        t.push_back(k.tick);
    return t;
}
} // namespace

TEST_F(ConsoleTest, AddKeyTakesTheFreeCameraAndKeepsTickOrder)
{
    race.tick = 256;
    aim_free_camera(1, 2, 3, (float)M_PI / 2, (float)M_PI / 3);
    settings.fov.value = 75;
    EXPECT_EQ(run("/addkey"), (Lines{"Keyframe added"}));
    race.tick = 0;
    run("/addkey");
    race.tick = 256;
    aim_free_camera(9, 9, 9, 0, 0);
    run("/addkey");
    EXPECT_EQ(ticks(), (std::vector<int>{0, 256, 256}));
    EXPECT_FLOAT_EQ(console.keys[2].position[0], 9); // behind the earlier one of the same tick

    const KeyFrame &k = console.keys[1];
    EXPECT_FLOAT_EQ(k.fov, 75);
    float c = std::cos((float)M_PI / 4), s = std::sin((float)M_PI / 4);
    float cp = std::cos((float)M_PI / 6), sp = std::sin((float)M_PI / 6);
    EXPECT_FLOAT_EQ(k.rotation[0], c * sp);
    EXPECT_FLOAT_EQ(k.rotation[1], s * cp);
    EXPECT_FLOAT_EQ(k.rotation[2], -s * sp);
    EXPECT_FLOAT_EQ(k.rotation[3], c * cp);

    EXPECT_EQ(run("/listkeys")[1], "pos = { 1.00, 2.00, 3.00 }, rot = { 0.35, 0.61, -0.35, 0.61 }, time = 2.00");
}

TEST_F(ConsoleTest, DeleteKeyRemovesTheNearestAroundTheTick)
{
    struct Case {
        int tick;
        std::vector<int> left;
    } cases[] = {
        {100, {0, 256}},  // nearer to 128
        {60, {128, 256}}, // nearer to 0
        {64, {128, 256}}, // equally near: the earlier one
        {-5, {128, 256}}, // before the first
        {300, {0, 128}},  // after the last
    };
    for (const Case &c : cases) {
        console.keys = {at(0, 0), at(1, 128), at(2, 256)};
        race.tick = c.tick;
        EXPECT_EQ(run("/deletekey"), (Lines{"Keyframe deleted"}));
        EXPECT_EQ(ticks(), c.left) << c.tick;
    }
    console.keys = {at(0, 0), at(1, 128)};
    race.tick = 0;
    run("/rmkey");
    EXPECT_EQ(ticks(), (std::vector<int>{128}));
    run("/rmkey"); // one left: the list is emptied
    EXPECT_TRUE(console.keys.empty());
}

TEST_F(ConsoleTest, PlaybackFollowsASmoothCurveBetweenKeyframes)
{
    KeyCameraView v;
    EXPECT_FALSE(key_camera_view(0, &v));
    console.keys = {at(0, 0), at(10, 128)};
    console.keys[1].fov = 50;
    ASSERT_TRUE(key_camera_view(64, &v));
    EXPECT_FLOAT_EQ(v.position[0], 5);
    EXPECT_FLOAT_EQ(v.fov, 70);
    key_camera_view(32, &v);
    EXPECT_FLOAT_EQ(v.position[0], 10 * (3 * 0.0625f - 2 * 0.015625f)); // 3u² - 2u³
    key_camera_view(-50, &v);
    EXPECT_FLOAT_EQ(v.position[0], 0);
    key_camera_view(500, &v);
    EXPECT_FLOAT_EQ(v.position[0], 10);
    EXPECT_FLOAT_EQ(v.fov, 50);

    // Evenly spaced keys on a line: the tangents carry the speed through.
    console.keys = {at(0, 0), at(10, 128), at(20, 256), at(30, 384)};
    key_camera_view(192, &v);
    EXPECT_FLOAT_EQ(v.position[0], 15);
    key_camera_view(160, &v);
    EXPECT_FLOAT_EQ(v.position[0], 12.5f);
}

TEST_F(ConsoleTest, PlaybackTurnsTheShortWayAndStaysNormalised)
{
    KeyCameraView v;
    console.keys = {at(0, 0, 0), at(0, 128, (float)M_PI / 2)};
    // The same first rotation on the far side of the sphere.
    for (float &c : console.keys[0].rotation)
        c = -c;
    key_camera_view(64, &v);
    float expected[4];
    yaw_pitch_rotation((float)M_PI / 4, 0, expected);
    float length = 0;
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(v.rotation[i], expected[i], 1e-5f) << i;
        length += v.rotation[i] * v.rotation[i];
    }
    EXPECT_NEAR(length, 1, 1e-6f);
    console.key_camera = true;
    EXPECT_TRUE(key_camera_active());
    console.keys.clear();
    EXPECT_FALSE(key_camera_active());
}

TEST_F(ConsoleTest, AtAKeyframeTheSceneSeesWhatTheFreeCameraSaw)
{
    const float yaw = 0.7f, pitch = -0.3f;
    race.tick = 0;
    aim_free_camera(5, 6, 7, yaw, pitch);
    run("/addkey");

    SceneView view{}, expected{};
    EXPECT_FALSE(key_camera_scene_view(&view, 0)); // the mode is off
    console.key_camera = true;
    ASSERT_TRUE(key_camera_scene_view(&view, 0));
    // The free camera looks along (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
    float eye[3] = {5, 6, 7};
    float target[3] = {5 + std::sin(yaw) * std::cos(pitch), 6 + std::sin(pitch), 7 + std::cos(yaw) * std::cos(pitch)};
    look_at(&expected, eye, target);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(view.eye[i], eye[i]);
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(view.rotation[i][j], expected.rotation[i][j], 1e-5f) << i << "," << j;
    }
    EXPECT_FLOAT_EQ(view.fov, (float)settings.fov.value);
}
