// The editor's track objects: gates and switch points, billboards, statues,
// tile painting with the refit of the neighbours, and the POV-Ray scene text.
#include <cmath>

#include "editor_fixture.h"
#include "track/scenery.h"

namespace
{
using ObjectsTest = EditorTest;

TEST_F(ObjectsTest, MovingAGateMovesWhereTheRaceCountsIt)
{
    open_track();
    choose(tool_timing_gate);
    GateProgress rider{};
    set_gate_position(&rider, 1); // gate 1 next, at (44, 20) facing +x
    EXPECT_EQ(find_gate_crossing(rider, 45, 20), 1);
    drag(44, 20, 44, 40);
    EXPECT_EQ(editor.gate, 1);
    EXPECT_EQ(find_gate_crossing(rider, 45, 20), -1);
    EXPECT_EQ(find_gate_crossing(rider, 45, 40), 1);
    // Its handle (position + direction * radius) aims it and sets the radius.
    drag(50, 40, 44, 48);
    const TimingGate &g = track_gates.checkpoints[1];
    EXPECT_FLOAT_EQ(g.radius, 8);
    EXPECT_FLOAT_EQ(g.direction[2], 8);
    EXPECT_EQ(find_gate_crossing(rider, 45, 40), 1);  // now crossed going +z
    EXPECT_EQ(find_gate_crossing(rider, 45, 38), -1); // behind its line
    EXPECT_EQ(terrain.change_flags, 7);
    // The gates file the save writes holds the new place.
    EXPECT_NE(gates_file_text().find("[44.000000 0.000000 40.000000]"), std::string::npos);
    free_gate_progress(&rider);
    // While the ground is locked the gates stay.
    terrain.change_lock = 1;
    drag(44, 40, 10, 10);
    EXPECT_FLOAT_EQ(track_gates.checkpoints[1].position[2], 40);
    terrain.change_lock = 0;
}

TEST_F(ObjectsTest, SwitchPointsSetAndCleared)
{
    open_track();
    choose(tool_timing_gate);
    aim(44, 20);
    key(mouse_left, true);
    key(mouse_left, false);
    ASSERT_EQ(editor.gate, 1);
    EXPECT_EQ(switch_point_text(), "Switch Point: Mixed");
    click_widget(w_set_switch);
    EXPECT_EQ(switch_point_text(), "Switch Point: Yes");
    EXPECT_EQ(track_gates.normal_switches, 3);
    click_widget(w_clear_switch);
    EXPECT_EQ(switch_point_text(), "Switch Point: No");
    EXPECT_EQ(track_gates.laps[1], 100001);
    EXPECT_EQ(track_gates.laps[4], 100001);
    EXPECT_EQ(track_gates.first_switches, 2);
    // A press inside a gate's circle behind it selects without dragging.
    aim(46, 42);
    key(mouse_left, true);
    key(mouse_left, false);
    EXPECT_EQ(editor.gate, 2);
    EXPECT_EQ(editor.drag, 0);
}

TEST_F(ObjectsTest, BillboardsSelectStampAndDelete)
{
    open_track();
    choose(tool_billboards);
    int files = billboards.count;
    aim(50, 10);
    key(mouse_left, true);
    key(mouse_left, false);
    EXPECT_EQ(editor.billboard, 1);
    EXPECT_EQ(widget_value(w_bb_height), 1);
    // A press on empty ground stamps a copy; dragging on stamps more, spaced by
    // width * height * spacing (0.5 * 6 * 1 = 3 ft).
    aim(20, 40);
    key(mouse_left, true);
    EXPECT_EQ(billboards.count, files + 1);
    aim(21, 40);
    ticks(1);
    EXPECT_EQ(billboards.count, files + 1);
    aim(24, 40);
    ticks(1);
    EXPECT_EQ(billboards.count, files + 2);
    key(mouse_left, false);
    const Billboard &b = billboards.items[files + 1];
    EXPECT_FLOAT_EQ(b.height, 6);
    EXPECT_EQ(b.color[1], 0); // the colour came along
    EXPECT_STREQ(b.texture_name, "@flag.png");
    // "Height" sets the selected one's height above the ground.
    editor.billboard = files;
    editor_set_mouse(10, widget_row(w_bb_height) * panel_row_height + 4.0f);
    press_key(key_right);
    EXPECT_FLOAT_EQ(billboards.items[files].ground_offset, widget_value(w_bb_height));
    // x deletes the one under the mouse.
    aim(10, 10);
    press_key('x');
    EXPECT_EQ(billboards.count, files + 1);
    EXPECT_STREQ(billboards.items[0].texture_name, "@flag.png");
}

TEST_F(ObjectsTest, StatuesMoveTurnCopyAndInterpolate)
{
    open_track();
    choose(tool_statues);
    drag(30, 30, 34, 36);
    Statue &s = statues.items[0];
    EXPECT_FLOAT_EQ(s.position[0], 34);
    EXPECT_FLOAT_EQ(s.position[2], 36);
    // The turning handle: position + (-sin a, -cos a) * 4.
    float hx = 34 - std::sin(0.5f) * 4, hz = 36 - std::cos(0.5f) * 4;
    drag(hx, hz, 34, 30);
    EXPECT_NEAR(statues.items[0].heading, 0, 1e-5); // atan2(0, 6)
    // d copies the selected one to the mouse; i spreads those after it.
    aim(10, 50);
    press_key('d');
    ASSERT_EQ(statues.count, 3);
    editor.statue = 0;
    press_key('i');
    EXPECT_NEAR(statues.items[1].position[0], (34 + 10) / 2.0f, 1e-4);
    EXPECT_NEAR(statues.items[1].position[2], (36 + 50) / 2.0f, 1e-4);
    // A different model after the selected one refuses.
    add_statue(5, 0, 5, 0, "@rock.jm", "@barrel.png", nullptr);
    press_key('i');
    EXPECT_EQ(editor.message, "Bad match for interpolate!");
    // x removes the one under the mouse.
    aim(5, 5);
    press_key('x');
    EXPECT_EQ(statues.count, 3);
}

TEST_F(ObjectsTest, UprightStatuesDoNotTurn)
{
    open_track();
    choose(tool_statues);
    statues.items[0].heading = 3.25f;
    editor.statue = 0;
    drag(30, 26, 20, 30); // the handle at heading 3.25 is elsewhere; turning is refused anyway
    statue_press(30, 30);
    editor.drag = 2;
    statue_drag(20, 30);
    EXPECT_FLOAT_EQ(statues.items[0].heading, 3.25f);
    // At -2 pi or below the statue stays upright when turned.
    statues.items[0].heading = -7;
    statue_drag(20, 30);
    EXPECT_LT(statues.items[0].heading, -2 * 3.14159f);
}

TEST_F(ObjectsTest, PaintedTileRefitsItsNeighboursCorners)
{
    open_track();
    EXPECT_EQ(editor.widgets[w_tile].max, 1); // dirt and sand are the plain surfaces
    choose(tool_tilemap);
    set_widget_value(w_tile, 1);
    set_widget_value(w_radius, 10); // R = 1.33 ft: one cell
    stroke(18, 18);                 // the centre of cell (4, 4)
    auto cell = [](int c, int r) { return (int)terrain.tile_map[r * terrain.tiles_per_side + c]; };
    EXPECT_EQ(cell(4, 4), 1);
    EXPECT_EQ(cell(3, 3), 2); // dirt-sand-0001: its (+x, +z) corner
    EXPECT_EQ(cell(4, 3), 3); // dirt-sand-0011: both +z corners
    EXPECT_EQ(cell(5, 5), 4); // dirt-sand-1000
    EXPECT_EQ(cell(5, 3), 6); // dirt-sand-0010
    EXPECT_EQ(cell(3, 5), 5); // dirt-sand-0100
    EXPECT_EQ(cell(3, 4), 0); // no surface has corners 0101
    EXPECT_EQ(cell(6, 6), 0);
    EXPECT_EQ(terrain.change_flags, 7);
}

TEST(PovIdentifier, NamesBecomeIdentifiers)
{
    struct Case {
        const char *file, *id;
    } cases[] = {{"@tree.png", "tree"},
                 {"@9lives.jm", "_9lives"},
                 {"@models/start-gate.v2.jm", "_start_gate_v2"},
                 {"plain", "plain"}};
    for (const Case &c : cases)
        EXPECT_EQ(pov_identifier(c.file), c.id) << c.file;
}

TEST_F(ObjectsTest, PovSceneWithoutStatuesStillHasBillboardsAndGround)
{
    open_track();
    free_statues();
    ASSERT_TRUE(export_pov(d.dir() + "/track.pov"));
    std::string pov = d.read("track.pov");
    EXPECT_EQ(pov.find("statues"), std::string::npos);
    EXPECT_NE(
        pov.find("#declare billboards = union {\nobject {\n\ttree()\n\ttranslate <10.000000,0.000000,10.000000>\n}"),
        std::string::npos);
    EXPECT_NE(
        pov.find("#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                 "\ttranslate <0, 0, 1>\n\tscale <64.000000,10.000000,64.000000>\n\ttranslate <0,0.000000,0>\n}\n"),
        std::string::npos);
    aim(20, 20);
    press_key('p');
    EXPECT_EQ(editor.message, "Pov!");
}
} // namespace

namespace
{
TEST_F(ObjectsTest, SnapToGradientPutsAStatueOnItsLineOrAProfilePoint)
{
    open_track();
    choose(tool_statues);
    editor.gradients.push_back({10, 40, 60, 40, {{0, 0, 0}, {20, 2, 1}, {50, 0, 0}}});
    editor.gradient = 0;
    editor.statue = 0;
    // Nearer the circle through a profile point than the line: onto that circle.
    Statue &s = statues.items[0];
    s.position[0] = 32, s.position[2] = 43;
    click_widget(w_snap_to_gradient);
    float len = std::hypot(22.0f, 3.0f);
    EXPECT_NEAR(s.position[0], 10 + 22 / len * 20, 1e-4);
    EXPECT_NEAR(s.position[2], 40 + 3 / len * 20, 1e-4);
    EXPECT_NEAR(s.heading, std::atan2(-3.0f, 22.0f), 1e-5);
    // Nearer the line: onto the foot of the perpendicular.
    s.position[0] = 32, s.position[2] = 40.5f;
    click_widget(w_snap_to_gradient);
    EXPECT_NEAR(s.position[0], 32, 1e-4);
    EXPECT_NEAR(s.position[2], 40, 1e-4);
    EXPECT_NEAR(std::fabs(s.heading), 3.14159265f / 2, 1e-5);
    EXPECT_FLOAT_EQ(s.position[1], ground_height(32, 40) + s.height);
}

TEST_F(ObjectsTest, SlidersFollowTheMouseAndListsStep)
{
    open_track();
    // A click at the right end of "Zoom" takes its maximum, and a drag along it follows.
    int row = widget_row(w_zoom);
    editor_set_mouse(panel_width - 4.0f, row * panel_row_height + 4.0f);
    key(mouse_left, true);
    EXPECT_FLOAT_EQ(widget_value(w_zoom), 8);
    editor_set_mouse(4, row * panel_row_height + 4.0f);
    ticks(1);
    key(mouse_left, false);
    EXPECT_FLOAT_EQ(widget_value(w_zoom), -3);
    // Lists step with the arrows and pick by typed text.
    editor_set_mouse(10, widget_row(w_submode) * panel_row_height + 4.0f);
    press_key(key_right);
    EXPECT_EQ(widget_value(w_submode), submode_raise_only);
    press_key('l');
    EXPECT_EQ(widget_value(w_submode), submode_lower_only);
}
} // namespace
