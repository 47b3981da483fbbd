// Under a display (Xvfb), on the race of the scene tests: the lean indicator
// drawn for a bike rolled on the ground shows the ground's normal as the
// rider sees it, an arc on the side away from the lean, red past the warning
// angle; the camera-view ticker draws its entries
// from the left edge and the leader's lap box at the right.
#include <cmath>
#include <gtest/gtest.h>

#include "gl_scene/scene_fixture.h"
#include "render/hud_panels.h"
#include "render/text.h"

namespace
{

// Rolls the bike's frame about its own z axis (positive: right side down).
void roll_frame(Bike *bike, float angle, dReal saved[12])
{
    const dReal *r = dBodyGetRotation(bike->bodies[body_frame]);
    std::copy(r, r + 12, saved);
    dMatrix3 roll;
    dRFromAxisAndAngle(roll, 0, 0, 1, -angle);
    dMatrix3 out;
    dMultiply0(out, saved, roll, 3, 3, 3);
    dBodySetRotation(bike->bodies[body_frame], out);
}

struct Lit {
    int red = 0, green = 0;
};

Lit count_arc(const Frame &f, int x0, int x1)
{
    Lit l;
    for (int y = view_height / 2; y < view_height; y++)
        for (int x = x0; x < x1; x++) {
            Rgb p = f.at(x, y);
            l.red += p.r > 150 && p.g < 100;
            l.green += p.g > 150 && p.r < 150;
        }
    return l;
}

} // namespace

TEST_F(SceneOnGameData, LeanIndicatorArcLeansWithTheBike)
{
    Bike *bike = slot_bike(race.local_slot);
    ASSERT_TRUE(bike);
    float upright = lean_angle(bike);
    EXPECT_LT(std::fabs(upright), 0.2f) << "a bike on the grid stands square to the ground";
    struct Case {
        float roll;
        bool warning, right; // the arc's side
    } cases[] = {{0.9f, true, false}, {-0.35f, false, true}, {-0.9f, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roll);
        dReal saved[12];
        roll_frame(bike, c.roll, saved);
        float a = lean_angle(bike);
        int w = 0, h = 0;
        ASSERT_TRUE(begin_frame(window, &w, &h));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        begin_overlay(view_width, view_height, 90);
        draw_lean_indicator(bike);
        Frame f;
        f.rows.resize((size_t)view_width * view_height * 3);
        ASSERT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
        end_overlay();
        swap_frame(window);
        dBodySetRotation(bike->bodies[body_frame], saved);
        EXPECT_NEAR(std::fabs(a - upright), std::fabs(c.roll), 0.05f);
        Lit left = count_arc(f, 0, view_width / 2 - 1), right = count_arc(f, view_width / 2 + 1, view_width);
        Lit &on = c.right ? right : left, &off = c.right ? left : right;
        EXPECT_GT(c.warning ? on.red : on.green, 5);
        EXPECT_EQ(c.warning ? on.green : on.red, 0);
        EXPECT_EQ(off.red + off.green, 0);
    }
}

TEST_F(SceneOnGameData, TickerRunsAlongTheTopWithTheLapBoxAtTheEnd)
{
    ASSERT_GE(race.standings_count, 1);
    std::vector<TickerEntry> entries = ticker_entries();
    ASSERT_EQ((int)entries.size(), race.standings_count + 1);
    EXPECT_EQ(entries[0].position, "1");
    EXPECT_TRUE(entries.back().position.empty()) << "an empty entry before the list repeats";
    EXPECT_EQ(leader_laps_done(), 0);

    int w = 0, h = 0;
    ASSERT_TRUE(begin_frame(window, &w, &h));
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin_overlay(view_width, view_height, 90);
    draw_camera_ticker(0); // the first entry starts at the left edge
    Frame f;
    f.rows.resize((size_t)view_width * view_height * 3);
    ASSERT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
    end_overlay();
    swap_frame(window);
    float unit = view_height / 40.0f;
    auto mostly = [&](float x0_units, float x1_units, auto test) {
        int yes = 0, all = 0;
        for (int y = 0; y < (int)unit; y++)
            for (int x = (int)(x0_units * unit) + 1; x < (int)(x1_units * unit) - 1; x++, all++)
                yes += test(f.at(x, y));
        return yes * 2 > all;
    };
    auto dark = [](Rgb p) { return p.r < 60 && p.g < 60 && p.b < 60; };
    auto light = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    auto green = [](Rgb p) { return p.g > p.r + 60 && p.g > p.b + 60; };
    EXPECT_TRUE(mostly(0, 3, dark)) << "the place on black";
    EXPECT_TRUE(mostly(3, 6, light)) << "the number on white";
    EXPECT_TRUE(mostly(7, 21, light)) << "the name on white";
    float width = view_width / unit;
    EXPECT_TRUE(mostly(width - 5, width, green)) << "the leader's lap, not the last";
    // Below the band the picture is untouched.
    Rgb below = f.at(view_width / 2, (int)(3 * unit));
    EXPECT_NEAR(below.r, 128, 3);
}
