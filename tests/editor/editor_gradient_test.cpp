// Gradients: the profile curve, stamping it into the ground, placing and
// editing it with the mouse, rebuilding it from the ground, and "edinfo".
#include <cmath>

#include "editor_fixture.h"

namespace
{
using GradientTest = EditorTest;

Gradient with_points(std::vector<ProfilePoint> points)
{
    Gradient g{0, 0, 100, 0, std::move(points)};
    return g;
}

// The curve a profile gives, sampled against the formula worked by hand.
TEST(Profile, FollowsLinesAndHermiteCurves)
{
    Gradient lines = with_points({{0, 1, 0}, {10, 3, 0}, {20, 3, 0}});
    struct Case {
        float x, h;
    } line_cases[] = {{-5, 1}, {0, 1}, {5, 2}, {10, 3}, {15, 3}, {25, 3}};
    for (const Case &c : line_cases)
        EXPECT_FLOAT_EQ(profile_of(lines, c.x), c.h) << c.x;

    // Three curve points (0,0), (10,10), (20,0). Slopes: m0 = 1 (first segment),
    // m1 = the mean of 1 and -1 = 0, m2 = -1 (last segment).
    Gradient hump = with_points({{0, 0, 1}, {10, 10, 1}, {20, 0, 1}});
    for (float f : {0.0f, 0.25f, 0.5f, 0.75f}) {
        float a = 1 * 10, b = 0 * 10;
        float h = 0 + a * f + (3 * 10 - 2 * a - b) * f * f + (a + b + 2 * (0 - 10)) * f * f * f;
        EXPECT_NEAR(profile_of(hump, 10 * f), h, 1e-4) << f;
    }
    EXPECT_NEAR(profile_of(hump, 15), 6.25f, 1e-5); // 10 + (-30 + 10) / 4 + (-10 + 20) / 8
    EXPECT_FLOAT_EQ(profile_slope(hump, 1), 0);

    // Three curve points on one straight line give that line.
    Gradient straight = with_points({{0, 0, 1}, {4, 2, 1}, {12, 6, 1}});
    for (float x = 0; x <= 12; x += 0.5f)
        EXPECT_NEAR(profile_of(straight, x), x / 2, 1e-4) << x;

    // An inner point with a line on its left takes the line's slope.
    Gradient kink = with_points({{0, 0, 0}, {10, 10, 1}, {20, 10, 1}});
    EXPECT_FLOAT_EQ(profile_slope(kink, 1), 1);
    EXPECT_FLOAT_EQ(profile_of(kink, 5), 5);
    EXPECT_EQ(profile_of(with_points({}), 3), 0);
}

// "Gradient Linear Paint" with full strength and focus writes the profile into
// every vertex under the brush.
TEST_F(GradientTest, LinearPaintGivesTheProfile)
{
    open_track(true);
    editor.gradients.push_back(with_points({{0, 2, 1}, {8, 6, 1}, {20, 1, 0}}));
    editor.gradients.back().x0 = 20;
    editor.gradients.back().z0 = 32;
    editor.gradients.back().x1 = 60;
    editor.gradients.back().z1 = 32;
    editor.gradient = 0;
    choose(tool_gradient_linear_paint);
    set_widget_value(w_focus, 1);
    set_widget_value(w_strength, 0); // g = 1: the whole way in one application
    stroke(32, 32);
    const Gradient &g = editor.gradients[0];
    float r = brush_radius();
    int checked = 0;
    for (int row = 0; row < fixture_n; row++)
        for (int col = 0; col < fixture_n; col++) {
            float x = col * fixture_spacing, z = row * fixture_spacing;
            if (std::hypot(x - 32, z - 32) >= r)
                continue;
            float want = profile_of(g, x - 20);
            float ref = editor.ring[0].heights[(size_t)row * fixture_n + col];
            // Only vertices the profile moves away from their height are written.
            if (std::fabs(want - ref) > 0) {
                EXPECT_NEAR(h(col, row), want, 1e-4) << col << " " << row;
            }
            checked++;
        }
    EXPECT_GT(checked, 20);
}

// Below strength 0 the paint moves the ground only part of the way each time:
// by the fraction g of the difference between the snapshot and the target.
TEST_F(GradientTest, WeakPaintApproachesTheProfileStepByStep)
{
    open_track();
    set_height(terrain, 16, 16, 4);
    editor.modified = true;
    take_snapshot();
    new_gradient(); // flat, at the window's centre (32, 32)
    choose(tool_gradient_linear_paint);
    set_widget_value(w_focus, 1);
    set_widget_value(w_strength, -1); // g = 0.5
    stroke(32, 32);
    EXPECT_FLOAT_EQ(h(16, 16), 2);
    stroke(32, 32);
    EXPECT_FLOAT_EQ(h(16, 16), 0);
    stroke(32, 32);
    EXPECT_FLOAT_EQ(h(16, 16), 0); // never past the target
}

TEST_F(GradientTest, PlacementDragsEndsAndKeepsShapedLengths)
{
    open_track();
    choose(tool_gradient_placement);
    click_widget(w_new_gradient);
    ASSERT_EQ(editor.gradient, 0);
    Gradient &g = editor.gradients[0];
    EXPECT_FLOAT_EQ(g.x1 - g.x0, 50);
    // A flat gradient stretches with its end and is flattened again.
    drag(g.x1, g.z1, g.x0 + 20, g.z0 + 20);
    EXPECT_NEAR(gradient_length(editor.gradients[0]), std::sqrt(800.0f), 1e-4);
    EXPECT_NEAR(editor.gradients[0].points.back().position, std::sqrt(800.0f), 1e-4);
    // A shaped one turns but keeps its length.
    editor.gradients[0].points = {{0, 0, 0}, {10, 3, 0}};
    Gradient &s = editor.gradients[0];
    drag(s.x1, s.z1, s.x0 - 30, s.z0);
    EXPECT_NEAR(s.x1, s.x0 - 10, 1e-4);
    EXPECT_NEAR(s.z1, s.z0, 1e-4);
    // Its start drag moves it whole.
    float x0 = s.x0;
    drag(s.x0, s.z0, s.x0 + 4, s.z0);
    EXPECT_NEAR(s.x0, x0 + 4, 1e-4);
    EXPECT_NEAR(s.x1, x0 + 4 - 10, 1e-4);
    click_widget(w_copy_gradient);
    ASSERT_EQ(editor.gradients.size(), 2u);
    EXPECT_NEAR(editor.gradients[1].z0, editor.gradients[0].z0 + 10, 1e-4); // sideways from d = (-10, 0)
}

TEST_F(GradientTest, CopyWithoutAGradientSaysSo)
{
    open_track();
    copy_gradient();
    EXPECT_EQ(editor.message, "No gradient selected");
}

TEST_F(GradientTest, ProfileEditInsertsMovesAndDeletesPoints)
{
    open_track();
    new_gradient();
    Gradient &g = editor.gradients[0];
    choose(tool_gradient_edit);
    // The graph: point (p, h) at world (x0 + p, z0 - h).
    aim(g.x0 + 20, g.z0 - 3);
    key(mouse_left, true);
    aim(g.x0 + 22.3f, g.z0 - 5.2f);
    set_widget_value(w_granularity, 0.5f);
    ticks(2);
    key(mouse_left, false);
    ASSERT_EQ(g.points.size(), 3u);
    EXPECT_FLOAT_EQ(g.points[1].position, 22.5f);
    EXPECT_FLOAT_EQ(g.points[1].height, 5);
    // The last point keeps its position and takes only the height.
    drag(g.x0 + 50, g.z0, g.x0 + 40, g.z0 - 2);
    EXPECT_FLOAT_EQ(g.points[2].position, 50);
    EXPECT_FLOAT_EQ(g.points[2].height, 2);
    // Dragged past its neighbour, the inner point goes.
    drag(g.x0 + 22.5f, g.z0 - 5, g.x0 + 55, g.z0 - 5);
    EXPECT_EQ(g.points.size(), 2u);
    EXPECT_EQ(editor.point, -1);
}

TEST_F(GradientTest, SetFromTerrainThinsARampToLines)
{
    open_track();
    // A ramp along x from column 8 to 24 rising 1 ft per vertex, flat elsewhere.
    for (int row = 0; row < fixture_n; row++)
        for (int col = 0; col < fixture_n; col++)
            set_height(terrain, col, row, (float)std::clamp(col - 8, 0, 16));
    editor.modified = true;
    take_snapshot();
    editor.gradients.push_back({4, 20, 60, 20, {}});
    editor.gradient = 0;
    set_from_terrain();
    const auto &p = editor.gradients[0].points;
    ASSERT_GE(p.size(), 2u);
    EXPECT_LE(p.size(), 5u);
    for (float x = 0; x <= 56; x += 1)
        EXPECT_NEAR(profile_of(editor.gradients[0], x), std::clamp(x + 4 - 16, 0.0f, 32.0f) / 2, 0.3f) << x;
}

TEST_F(GradientTest, EdinfoRoundTrip)
{
    open_track();
    editor.gradients = {{1, 2, 3, 4, {{0, 1, 1}, {5, 2, 0}}}, {5, 6, 7, 8, {}}};
    ASSERT_TRUE(write_edinfo(d.dir() + "/edinfo"));
    EXPECT_EQ(d.read("edinfo"), "add_gradient 1.000000 2.000000 3.000000 4.000000\n"
                                "add_point 1 0.000000 1.000000\nadd_point 0 5.000000 2.000000\n"
                                "add_gradient 5.000000 6.000000 7.000000 8.000000\n");
    d.write("edinfo", "add_point 1 0 0\n  add_gradient 1 2 3 4\nadd_point 2 3 4\nadd_gradientx 1 2 3 4\n"
                      "add_gradient 1 2\nadd_point 1 5 6\nnonsense\n");
    ASSERT_TRUE(read_edinfo(d.dir() + "/edinfo"));
    ASSERT_EQ(editor.gradients.size(), 1u);
    ASSERT_EQ(editor.gradients[0].points.size(), 2u);
    EXPECT_EQ(editor.gradients[0].points[0].curve, 0); // kind 2 reads as a line
    EXPECT_EQ(editor.gradients[0].points[1].curve, 1);
    EXPECT_EQ(editor.gradient, 0);
    std::filesystem::remove(d.path / "edinfo");
    EXPECT_FALSE(read_edinfo(d.dir() + "/edinfo"));
    EXPECT_TRUE(editor.gradients.empty());
}
} // namespace
