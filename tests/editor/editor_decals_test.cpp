// The decal tool: selecting, moving and turning a decal with its group,
// stamping copies by orientation and level, deleting, and a save that keeps
// deleted decals deleted.
#include <cmath>

#include "editor_fixture.h"
#include "render/terrain.h"

namespace
{
constexpr float pi = 3.14159265358979f;

class DecalsTest : public EditorTest
{
  protected:
    std::string red, blue;

    void SetUp() override
    {
        open_track();
        ASSERT_TRUE(setup_terrain_render(terrain));
        d.write("red.ppm", "P6\n2 2\n255\n" + std::string(12, '\x90'));
        d.write("blue.ppm", "P6\n2 2\n255\n" + std::string(12, '\x30'));
        red = d.dir() + "/red.ppm", blue = d.dir() + "/blue.ppm";
        ASSERT_TRUE(add_decal(terrain, red.c_str(), 20, 20, 0, 4, 1));
        ASSERT_TRUE(add_decal(terrain, red.c_str(), 30, 20, 0, 4, 1));
        ASSERT_TRUE(add_decal(terrain, blue.c_str(), 40, 20, 0, 4, 1));
        choose(tool_decals);
    }

    void TearDown() override
    {
        free_terrain_render(terrain); // the game's free_render seam is not installed here
        EditorTest::TearDown();
    }

    std::vector<GroundDecal> &decals() { return terrain.render->decals; }
};

TEST_F(DecalsTest, TheGroupMovesAndTurnsWithTheSelectedDecal)
{
    stroke(20, 20); // selects the first
    ASSERT_EQ(editor.decal, 0);
    aim(30, 20);
    press_key('m');
    EXPECT_EQ(editor.decal_group, std::vector<int>{1});
    drag(20, 20, 24, 26);
    EXPECT_FLOAT_EQ(decals()[0].x, 24);
    EXPECT_FLOAT_EQ(decals()[0].z, 26);
    EXPECT_FLOAT_EQ(decals()[1].x, 34); // the offset kept
    EXPECT_FLOAT_EQ(decals()[1].z, 26);
    EXPECT_FLOAT_EQ(decals()[2].x, 40); // not in the group
    EXPECT_EQ(terrain.change_flags & 7, 7);
    // The handle lies 4 ft behind the centre; dragging it to 4 ft +x of the
    // centre turns the decal to atan2(-4, 0) = -pi/2, and the member's
    // offset (10, 0) turns with it to (0, 10).
    drag(24, 22, 28, 26);
    EXPECT_NEAR(decals()[0].angle, -pi / 2, 1e-5);
    EXPECT_NEAR(decals()[0].sin_a, -1, 1e-5);
    EXPECT_NEAR(decals()[1].angle, -pi / 2, 1e-5);
    EXPECT_NEAR(decals()[1].x, 24, 1e-4);
    EXPECT_NEAR(decals()[1].z, 36, 1e-4);
    // } spreads the group by 16/15 from the selected one.
    press_key('}');
    EXPECT_NEAR(decals()[1].z, 26 + 10 * 16.0f / 15, 1e-4);
    // Choosing another decal empties the group.
    stroke(40, 20);
    EXPECT_EQ(editor.decal, 2);
    EXPECT_TRUE(editor.decal_group.empty());
}

TEST_F(DecalsTest, StampsTakeTheirPlaceInTheListByLevel)
{
    // Level: the list index the copy of the selected middle decal lands at
    // (the red run is 0-1, the selected is 1).
    struct Case {
        const char *level;
        int index;
    } cases[] = {{"Top", 3}, {"Under Current", 0}, {"Over Current", 2}, {"Bottom", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        while (!decals().empty())
            remove_decal(terrain, 0);
        add_decal(terrain, red.c_str(), 20, 20, 0, 4, 1);
        add_decal(terrain, red.c_str(), 30, 20, 0, 4, 1);
        add_decal(terrain, blue.c_str(), 40, 20, 0, 4, 1);
        editor.decal = -1;
        stroke(30, 20);
        ASSERT_EQ(editor.decal, 1);
        int level = 0;
        while (std::string(editor.widgets[w_level].choices[level]) != c.level)
            level++;
        set_widget_value(w_level, (float)level);
        set_widget_value(w_orientation, 0); // Copy
        stroke(10, 50);                     // nothing there: a copy at the mouse
        ASSERT_EQ(decals().size(), 4u);
        EXPECT_EQ(editor.decal, c.index);
        EXPECT_FLOAT_EQ(decals()[c.index].x, 10);
        EXPECT_FLOAT_EQ(decals()[c.index].z, 50);
        EXPECT_EQ(decals()[c.index].name, red);
        if (c.index <= 1) { // the decal selected before moved up by one
            EXPECT_FLOAT_EQ(decals()[2].x, 30);
        }
    }
}

TEST_F(DecalsTest, StampedTrailsFollowTheOrientation)
{
    stroke(20, 20);
    // Flow: a copy one spacing (0.75 x 4 ft) from the selected towards the
    // mouse, pointing back at it.
    set_widget_value(w_orientation, 2);
    set_widget_value(w_level, 0);
    aim(20, 40);
    press_key('d');
    ASSERT_EQ(decals().size(), 4u);
    const GroundDecal &flow = decals()[3];
    EXPECT_NEAR(flow.x, 20, 1e-4);
    EXPECT_NEAR(flow.z, 23, 1e-4);
    EXPECT_NEAR(std::fabs(flow.angle), pi, 1e-5); // atan2(-0, -3)
    EXPECT_EQ(editor.decal, 3);
    // Dragging over empty ground lays a trail one spacing apart.
    aim(20, 10);
    key(mouse_left, true);
    for (float z = 10; z <= 30; z += 1) {
        aim(50, z);
        ticks(1);
    }
    key(mouse_left, false);
    EXPECT_GE(decals().size(), 8u);
    for (size_t i = 5; i < decals().size(); i++)
        EXPECT_GT(std::hypot(decals()[i].x - decals()[i - 1].x, decals()[i].z - decals()[i - 1].z), 3 - 1e-3);
}

TEST_F(DecalsTest, DeletingAndHideDifferent)
{
    stroke(20, 20);
    set_widget_value(w_hide_different, 1);
    set_widget_value(w_radius, 200); // R well past all three
    aim(30, 20);
    press_key('X'); // the reds only
    ASSERT_EQ(decals().size(), 1u);
    EXPECT_EQ(decals()[0].name, blue);
    EXPECT_EQ(editor.decal, -1);
    aim(40, 20);
    press_key('x');
    EXPECT_TRUE(decals().empty());
    press_key('d'); // nothing selected: nothing stamped
    EXPECT_TRUE(decals().empty());
}

TEST_F(DecalsTest, SavingWithoutDecalsRemovesTheFile)
{
    GroundSeams kept = ground_seams;
    ground_seams.decal_count = [](const Terrain &t) { return (int)t.render->decals.size(); };
    ground_seams.write_decals = write_decals;
    d.write("decals", "[20 20] 0 4 1 " + red + "\n");
    ASSERT_TRUE(save_track());
    EXPECT_NE(d.read("decals").find("blue.ppm"), std::string::npos);
    for (int i = 2; i >= 0; i--)
        remove_decal(terrain, i);
    ASSERT_TRUE(save_track());
    EXPECT_FALSE(std::filesystem::exists(d.path / "decals")) << "deleted decals would come back";
    ground_seams = kept;
}
} // namespace
