// The height brushes, Snap and the undo ring, driven by mouse events through
// the loop's ticks on the small track.
#include <algorithm>
#include <cmath>

#include "editor_fixture.h"

namespace
{
using BrushTest = EditorTest;

int changed_vertices(const std::vector<float> &a, const std::vector<float> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i];
    return n;
}

TEST_F(BrushTest, RaiseHeldStillRaisesByOneApplicationUntilPressedAgain)
{
    open_track();
    choose(tool_raise);
    float s = brush_strength();
    stroke(32, 32, 200); // several 32-tick periods while held still
    EXPECT_FLOAT_EQ(h(16, 16), s);
    float top = *std::max_element(terrain.heights, terrain.heights + fixture_n * fixture_n);
    EXPECT_FLOAT_EQ(top, s);
    stroke(32, 32, 200);
    EXPECT_FLOAT_EQ(h(16, 16), 2 * s);
    EXPECT_EQ(editor.message, "Update needed!");
    // The release took a snapshot: changed since load and since the save.
    EXPECT_EQ(terrain.change_flags & 7, 3);
}

// A held brush moves no vertex further from its snapshot height than one
// application: the heights after many periods equal those after one.
TEST_F(BrushTest, HeldBrushMovesNoVertexFurtherThanOneApplication)
{
    struct Case {
        int tool;
        int submode;
    } cases[] = {{tool_raise, submode_assign},
                 {tool_lower, submode_assign},
                 {tool_smooth, submode_assign},
                 {tool_raise, submode_raise_only}};
    for (const Case &c : cases) {
        open_track(true);
        choose(c.tool);
        set_widget_value(w_submode, (float)c.submode);
        stroke(32, 32, 1);
        std::vector<float> once = heights();
        undo();
        stroke(32, 32, 300);
        EXPECT_EQ(changed_vertices(once, heights()), 0) << "tool " << c.tool;
        unload();
    }
}

TEST_F(BrushTest, SubModesKeepTheirDirection)
{
    struct Case {
        int tool;
        int submode;
        bool may_rise, may_fall;
    } cases[] = {
        {tool_raise, submode_assign, true, false},
        {tool_lower, submode_assign, false, true},
        {tool_lower, submode_raise_only, false, false},
        {tool_raise, submode_lower_only, false, false},
        {tool_smooth, submode_raise_only, true, false},
        {tool_smooth, submode_lower_only, false, true},
        {tool_smudge, submode_raise_only, true, false},
        {tool_gradient_linear_paint, submode_raise_only, true, false},
        {tool_gradient_radial_add, submode_raise_only, true, false},
    };
    for (const Case &c : cases) {
        open_track(true);
        new_gradient();
        Gradient &g = editor.gradients[editor.gradient];
        g.points = {{0, 12, 0}, {50, 20, 0}}; // above the whole field
        choose(c.tool);
        set_widget_value(w_submode, (float)c.submode);
        std::vector<float> before = heights();
        aim(30, 30);
        key(mouse_left, true);
        aim(36, 34); // a moving stroke, so Smudge has a direction
        ticks(100);
        key(mouse_left, false);
        std::vector<float> after = heights();
        int rose = 0, fell = 0;
        for (size_t i = 0; i < after.size(); i++) {
            rose += after[i] > before[i];
            fell += after[i] < before[i];
        }
        EXPECT_EQ(rose > 0, c.may_rise) << "tool " << c.tool << " submode " << c.submode;
        EXPECT_EQ(fell > 0, c.may_fall) << "tool " << c.tool << " submode " << c.submode;
        unload();
    }
}

TEST_F(BrushTest, SmoothTakesTheMeanOfTheDisc)
{
    open_track();
    set_height(terrain, 16, 16, 9); // one spike on flat ground
    editor.modified = true;
    take_snapshot();
    choose(tool_smooth);
    set_widget_value(w_strength, 1); // s = 2: a disc of radius 2 vertices
    set_widget_value(w_focus, 1);
    stroke(32, 32);
    // Rows -1..1; columns within floor(sqrt(4 - di^2)) = 1, 2, 1: 3 + 5 + 3 samples.
    EXPECT_NEAR(h(16, 16), 9.0f / 11, 1e-5);
    EXPECT_NEAR(h(17, 16), 9.0f / 11, 1e-5);
    EXPECT_NEAR(h(18, 16), 9.0f / 11, 1e-5);
    EXPECT_NEAR(h(19, 16), 0, 1e-6);
}

TEST_F(BrushTest, StrokeAnchorDrawsAStraightStroke)
{
    open_track();
    choose(tool_raise);
    set_widget_value(w_radius, 10); // R = 10 * 64 / 480 = 1.33 ft
    aim(10, 32);
    press_key('l');
    EXPECT_TRUE(editor.anchor_set);
    stroke(54, 32);
    for (int col = 5; col <= 27; col++)
        EXPECT_GT(h(col, 16), 0) << col;
    EXPECT_EQ(h(16, 10), 0);
    EXPECT_FALSE(editor.anchor_set);
}

TEST_F(BrushTest, SnapLaysTheBlockOnTheCoarseTriangles)
{
    open_track(true);
    choose(tool_snap);
    set_widget_value(w_strength, 3); // s = 8 = L * 4: blocks of 4 vertices
    stroke(33, 33);
    // Block columns and rows 16..20; corners keep their heights.
    const std::vector<float> &ref = editor.ring[0].heights;
    auto r = [&](int c, int row) { return ref[(size_t)row * fixture_n + c]; };
    EXPECT_FLOAT_EQ(h(16, 16), r(16, 16));
    EXPECT_FLOAT_EQ(h(20, 20), r(20, 20));
    // 16/4 and 16/4 have the same parity: split along (16,16)-(20,20).
    EXPECT_NEAR(h(18, 18), (r(16, 16) + r(20, 20)) / 2, 1e-4);
    EXPECT_NEAR(h(20, 18), (r(20, 16) + r(20, 20)) / 2, 1e-4);
    EXPECT_NEAR(h(17, 16), r(16, 16) + 0.25f * (r(20, 16) - r(16, 16)), 1e-4);
}

TEST_F(BrushTest, SevenUndosRestoreHeightsShadingAndNormalsExactly)
{
    open_track(true);
    std::vector<float> start_heights = heights(), start_normals = normals();
    std::vector<uint8_t> start_shading = shading();
    press_key(8);
    EXPECT_EQ(editor.message, "No more undo levels!");
    choose(tool_raise);
    for (int i = 0; i < 7; i++)
        stroke(10.0f + 6 * i, 20.0f + 3 * i, 40);
    EXPECT_NE(changed_vertices(start_heights, heights()), 0);
    for (int i = 0; i < 7; i++) {
        press_key(8);
        EXPECT_EQ(editor.message, "Undo!") << i;
    }
    EXPECT_EQ(heights(), start_heights);
    EXPECT_EQ(shading(), start_shading);
    EXPECT_EQ(normals(), start_normals);
    press_key(8);
    EXPECT_EQ(editor.message, "No more undo levels!");
}

TEST_F(BrushTest, TheRingKeepsEightSnapshots)
{
    open_track();
    choose(tool_raise);
    for (int i = 0; i < 9; i++)
        stroke(10.0f + 5 * i, 32, 1);
    std::vector<std::string> messages;
    for (int i = 0; i < 9; i++) {
        press_key(8);
        messages.push_back(editor.message);
    }
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(messages[i], "Undo!") << i;
    EXPECT_EQ(messages[7], "No more undo levels!");
}

TEST_F(BrushTest, KeysMoveZoomAndStrength)
{
    open_track();
    editor_set_mouse(800, 240); // over the map, not the panel
    for (int i = 0; i < 10; i++)
        press_key('-');
    EXPECT_EQ(widget_value(w_zoom), -3);
    EXPECT_EQ(editor.message, "Pressed 0x2d ('-')");
    press_key('=');
    EXPECT_EQ(widget_value(w_zoom), -2.5f);
    press_key(']');
    EXPECT_EQ(widget_value(w_strength), 3.25f);
    float x = editor.centre_x;
    press_key(key_right);
    EXPECT_FLOAT_EQ(editor.centre_x, x + view_height() / 4);
    press_key('4');
    EXPECT_EQ(editor.tool, tool_gradient_linear_add);
    click_widget(tool_statues);
    EXPECT_EQ(editor.tool, tool_statues);
    float right_x = editor.centre_x;
    // Panning with the right button held.
    editor_set_mouse(800, 240);
    key(mouse_right, true);
    editor_set_mouse(700, 240);
    ticks(1);
    key(mouse_right, false);
    EXPECT_FLOAT_EQ(editor.centre_x, right_x + 100 * view_height() / 480);
    // Tab is the loop's: it leaves the editor view.
    press_key('\t');
    EXPECT_EQ(app.view_mode, ViewMode::chase);
}
} // namespace
namespace
{
// While the button is held the stroke follows the mouse from application to application.
TEST_F(BrushTest, AHeldStrokeFollowsTheMouse)
{
    open_track();
    choose(tool_raise);
    set_widget_value(w_radius, 10);
    aim(10, 32);
    key(mouse_left, true);
    ticks(100);
    aim(50, 32);
    ticks(100);
    key(mouse_left, false);
    for (int col = 5; col <= 25; col++)
        EXPECT_GT(h(col, 16), 0) << col;
}
} // namespace
