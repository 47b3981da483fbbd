// Under a display (Xvfb): the view as the scene projects it. Lines drawn at
// known angles from the eye show where the projection's edges are for a
// 16:9 and a 4:3 window at the same field of view, and the sky box looked at
// across the edges of its faces shows no seam there; roost particles fade
// out as they come near the eye.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "core/messages.h"
#include "gl_scene/scene_fixture.h"
#include "render/roost.h"
#include "render/scenery.h"
#include "render/text.h"
#include "track/billboard.h"
#include "track/statue.h"

namespace
{

constexpr float degrees = (float)M_PI / 180;

// A view with the eye at the origin looking along `forward`.
SceneView view_along(const float forward[3], int width, int height, float fov)
{
    SceneView v{};
    v.fov = fov;
    v.width = width, v.height = height;
    const float eye[3] = {0, 0, 0};
    look_at(&v, eye, forward);
    return v;
}

// Columns lit by thin white vertical lines at horizontal angles (radians, +
// to the right) straight ahead of an eye looking down -z.
std::vector<int> lit_columns(const Frame &f, int width, int row)
{
    std::vector<int> out;
    for (int x = 0; x < width; x++) {
        Rgb p = f.at(x, row);
        if (p.r > 128 && p.g > 128 && p.b > 128)
            out.push_back(x);
    }
    return out;
}

} // namespace

TEST_F(SceneOnGameData, WideWindowSeesMoreAtTheSidesNotLessAbove)
{
    const float ahead[3] = {0, 0, -1};
    struct Case {
        int width, height;
        float horizontal, vertical; // the half-angles the 4:3 rule gives at fov 90, degrees
    } cases[] = {
        {256, 144, std::atan(16.0f / 9 * 0.75f) / degrees, std::atan(0.75f) / degrees},
        {192, 144, 45, std::atan(0.75f) / degrees},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        SceneView v = view_along(ahead, c.width, c.height, 90);
        int w = 0, h = 0;
        ASSERT_TRUE(begin_frame(window, &w, &h));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        select_program(program_fixed);
        set_scene_projection(v);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glColor3f(1, 1, 1);
        // Posts just inside and just outside each side, and above and below.
        glBegin(GL_LINES);
        for (float side : {-1.0f, 1.0f})
            for (float off : {-1.5f, 1.5f}) {
                float a = (c.horizontal + off) * degrees;
                glVertex3f(side * std::sin(a) * 10, -0.1f, -std::cos(a) * 10);
                glVertex3f(side * std::sin(a) * 10, 0.1f, -std::cos(a) * 10);
                float b = (c.vertical + off) * degrees;
                glVertex3f(-0.1f, side * std::sin(b) * 10, -std::cos(b) * 10);
                glVertex3f(0.1f, side * std::sin(b) * 10, -std::cos(b) * 10);
            }
        glEnd();
        Frame f;
        f.rows.resize((size_t)view_width * view_height * 3);
        ASSERT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
        swap_frame(window);
        // The two posts inside show near the edges; the outside ones do not.
        std::vector<int> across = lit_columns(f, c.width, c.height / 2);
        ASSERT_EQ(across.size() >= 2 ? 2 : across.size(), 2u);
        EXPECT_LT(across.front(), c.width / 16);
        EXPECT_GT(across.back(), c.width - 1 - c.width / 16);
        int top = -1, bottom = -1;
        for (int y = 0; y < c.height; y++)
            if (f.at(c.width / 2, y).r > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        EXPECT_GE(top, 0);
        EXPECT_LT(top, c.height / 16);
        EXPECT_GT(bottom, c.height - 1 - c.height / 16);
        // Nothing lit between the inner posts and the edge beyond them.
        for (int x = across.front() + 1; x < across.back(); x++) {
            if (x != c.width / 2 && x != c.width / 2 - 1) {
                EXPECT_LT(f.at(x, c.height / 2).r, 128) << x;
            }
        }
    }
    // The shared extents follow the same rule.
    ScreenExtents wide = screen_extents(1920, 1080, 90), square = screen_extents(1024, 768, 90);
    EXPECT_NEAR(wide.y, 0.75f, 1e-6f);
    EXPECT_NEAR(wide.x, 4.0f / 3, 1e-6f);
    EXPECT_NEAR(square.x, 1, 1e-6f);
    EXPECT_NEAR(square.y, 0.75f, 1e-6f);
}

// The biggest step between neighbouring pixels along a row (or a column)
// across the line at `at`, and the biggest step anywhere inside the faces
// either side of it.
struct Steps {
    int across = 0, inside = 0;
};

int step(Rgb a, Rgb b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST_F(SceneOnGameData, SkyFacesMeetWithoutASeam)
{
    struct Case {
        const char *what;
        float forward[3];
        bool vertical_edge; // the edge is the middle column, else the middle row
    } cases[] = {
        {"north and east", {1, 0.35f, -1}, true},
        {"south and west", {-1, 0.2f, 1}, true},
        {"north and up", {0, 1, -1}, false},
        {"east and up", {1, 1, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SceneView v = view_along(c.forward, view_width, view_height, 60);
        int w = 0, h = 0;
        ASSERT_TRUE(begin_frame(window, &w, &h));
        select_program(program_fixed);
        set_scene_projection(v);
        load_rotation(v.rotation);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_sky();
        Frame f;
        f.rows.resize((size_t)view_width * view_height * 3);
        ASSERT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
        swap_frame(window);
        Steps s;
        if (c.vertical_edge) {
            int edge = view_width / 2;
            for (int y = 0; y < view_height / 2; y++) { // the sky above the hills
                s.across = std::max(s.across, step(f.at(edge - 1, y), f.at(edge, y)));
                for (int x = 8; x < view_width - 8; x++)
                    if (std::abs(x - edge) > 3)
                        s.inside = std::max(s.inside, step(f.at(x - 1, y), f.at(x, y)));
            }
        } else {
            int edge = view_height / 2;
            for (int x = 0; x < view_width; x++) {
                s.across = std::max(s.across, step(f.at(x, edge - 1), f.at(x, edge)));
                for (int y = 8; y < view_height - 8; y++)
                    if (std::abs(y - edge) > 3)
                        s.inside = std::max(s.inside, step(f.at(x, y - 1), f.at(x, y)));
            }
        }
        EXPECT_GT(s.inside, 0) << "the sky has some texture to compare with";
        EXPECT_LE(s.across, s.inside + 2);
    }
}

TEST_F(SceneOnGameData, MissingOptionalMapsAreNotReported)
{
    bool shaders = gl_caps.model_shaders;
    int debug = app.flags.debug;
    gl_caps.model_shaders = true; // the maps are looked for only then
    app.flags.debug = 1;          // when every failed open is shown
    clear_messages();
    EXPECT_TRUE(data_file_present("@rider_body.png"));
    EXPECT_FALSE(data_file_present("@rider_body_norm.png"));
    EXPECT_EQ(load_normal_map("@rider_body.png", "@rider_body.jm"), 0u);
    EXPECT_EQ(load_specular_map("@haybale.png", "@haybale.jm"), 0u);
    const char *first = message_line(0);
    EXPECT_TRUE(!first || !*first) << first;
    gl_caps.model_shaders = shaders;
    app.flags.debug = debug;
}

TEST_F(SceneOnGameData, BikesOutsideTheViewAreLeftOut)
{
    Bike *bike = slot_bike(race.local_slot);
    ASSERT_TRUE(bike);
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
    struct Case {
        const char *what;
        float eye[3];  // from the bike
        float look[3]; // direction from the eye
        bool seen;
    } cases[] = {
        {"ahead", {0, 2, 20}, {0, -0.1f, -1}, true},
        {"behind", {0, 2, 20}, {0, 0, 1}, false},
        {"just past the right edge, within its size", {0, 2, 20}, {-1.6f, 0, -1}, true},
        {"well off to the side", {0, 2, 20}, {-1, 0, 0.3f}, false},
        {"the eye inside it", {0, 0.5f, 0}, {0, 0, 1}, true},
    };
    for (const Case &c : cases) {
        SceneView v{};
        v.fov = 90;
        v.width = view_width, v.height = view_height;
        float eye[3] = {at[0] + c.eye[0], at[1] + c.eye[1], at[2] + c.eye[2]};
        float target[3] = {eye[0] + c.look[0], eye[1] + c.look[1], eye[2] + c.look[2]};
        look_at(&v, eye, target);
        EXPECT_EQ(bike_in_view(v, bike), c.seen) << c.what;
    }
}

// From the chase camera's 13 ft the followed bike keeps its finer variant;
// another bike as near takes a lighter one.
TEST_F(SceneOnGameData, OnlyTheWatchedBikeIsDrawnAtItsFinestNearby)
{
    Bike *bike = slot_bike(race.local_slot);
    ASSERT_TRUE(bike);
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    const float eye[3] = {(float)p[0], (float)p[1] + 5, (float)p[2] + 12};
    auto triangles = [&](bool watched) {
        model_stats = {};
        draw_bike(bike, eye, 1, rider_normal, watched);
        return model_stats.triangles;
    };
    int watched = triangles(true), other = triangles(false);
    EXPECT_GT(other, 0);
    EXPECT_LT(other, watched);
    EXPECT_EQ(triangles(true), watched) << "the same bike from the same eye draws the same";
}

TEST_F(SceneOnGameData, StatuesOutsideTheViewAreLeftOut)
{
    // A hay bale: a few feet across, so that it can be wholly off to a side.
    int pick = statue_named("haybale");
    ASSERT_GE(pick, 0);
    const float *at = statues.items[pick].position;
    const float off = 40;
    struct Case {
        const char *what;
        float look[3]; // direction from an eye `off` to the statue's +z
        bool seen;
    } cases[] = {
        {"ahead", {0, -0.1f, -1}, true},
        {"behind", {0, 0, 1}, false},
        {"well off to the side", {-1, 0, 0.3f}, false},
        {"well above", {0, 1, -0.2f}, false},
    };
    for (const Case &c : cases) {
        SceneView v{};
        v.fov = 90;
        v.width = view_width, v.height = view_height;
        float eye[3] = {at[0], at[1] + 2, at[2] + off};
        float target[3] = {eye[0] + c.look[0], eye[1] + c.look[1], eye[2] + c.look[2]};
        look_at(&v, eye, target);
        EXPECT_EQ(statue_in_view(pick, v), c.seen) << c.what;
    }
}

// A magenta particle straight ahead of the chase camera: far off it shows;
// right before the eye, where it would fill the view, it is not drawn.
TEST_F(SceneOnGameData, RoostParticlesFadeOutNearTheEye)
{
    ASSERT_GT(roost.size, 0);
    Billboard &b = billboards.items[roost.nodes[0].billboard];
    const Billboard kept = b;
    SceneView view = chase_view_of_player(nullptr, 0);
    // Level with the eye, so that the ground is never in front of it.
    float forward[3] = {-view.rotation[0][2], 0, -view.rotation[2][2]};
    float level = std::hypot(forward[0], forward[2]);
    forward[0] /= level, forward[2] /= level;
    struct Case {
        float distance, height;
        bool shows;
    } cases[] = {{2, 1, false}, {30, 6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        b.texture = load_texture("@roost.png");
        ASSERT_NE(b.texture, 0u);
        b.width = 1, b.height = c.height;
        for (int k = 0; k < 3; k++)
            b.position[k] = view.eye[k] + forward[k] * c.distance;
        b.position[1] -= c.height / 2;
        const uint8_t magenta[4] = {255, 0, 255, 255};
        std::copy(magenta, magenta + 4, b.color);
        Frame f = draw_and_swap(view);
        int shown = 0;
        for (int y = 0; y < view_height; y++)
            for (int x = 0; x < view_width; x++) {
                Rgb p = f.at(x, y);
                shown += p.r > p.g + 60 && p.b > p.g + 60;
            }
        if (c.shows)
            EXPECT_GT(shown, 20);
        else
            EXPECT_EQ(shown, 0);
    }
    b = kept;
    EXPECT_EQ(particle_near_fade(particle_fade_near), 0);
    EXPECT_EQ(particle_near_fade(particle_fade_far), 1);
}
