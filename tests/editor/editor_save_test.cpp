// Saving the small track: every file through a temporary folder, the same
// bytes again when nothing changed, the edits read back by the track's own
// readers, and an unwritable folder leaving the editor open with its changes.
#include <cmath>
#include <sys/stat.h>

#include "core/menu.h"
#include "editor_fixture.h"

namespace
{
using SaveTest = EditorTest;

const char *const track_files[] = {"billboards",    "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                                   "shadingx2.ppm", "tilemap",      "statues",    "edinfo"};

std::vector<std::string> read_all(const ScratchDir &d)
{
    std::vector<std::string> out;
    for (const char *f : track_files)
        out.push_back(d.read(f));
    return out;
}

TEST_F(SaveTest, SavingUnchangedWritesTheSameBytes)
{
    open_track(true);
    press_key('s');
    EXPECT_EQ(editor.message, "Saved!");
    EXPECT_EQ(terrain.change_flags & terrain_changed_since_save, 0);
    EXPECT_FALSE(std::filesystem::exists(d.path / ".saving"));
    std::vector<std::string> first = read_all(d);
    for (size_t i = 0; i < first.size(); i++)
        if (std::string(track_files[i]) != "terrain.png") { // the heights stay inline, as loaded
            EXPECT_TRUE(std::filesystem::exists(d.path / track_files[i])) << track_files[i];
        }
    // Saved again at once, and saved after loading what was saved.
    press_key('s');
    EXPECT_TRUE(read_all(d) == first);
    unload();
    load();
    click_widget(w_save);
    EXPECT_EQ(editor.message, "Saved!");
    std::vector<std::string> again = read_all(d);
    for (size_t i = 0; i < first.size(); i++)
        EXPECT_TRUE(again[i] == first[i]) << track_files[i];
}

TEST_F(SaveTest, EditsComeBackThroughTheTrackReaders)
{
    open_track(true);
    choose(tool_raise);
    stroke(32, 32, 40);
    choose(tool_timing_gate);
    drag(44, 20, 44, 30);
    choose(tool_statues);
    drag(40, 30, 12, 52);
    choose(tool_billboards);
    aim(10, 10);
    press_key(' '); // nothing: a space over the map is only shown
    stroke(10, 10);
    stroke(60, 60); // stamps a copy of the tree
    choose(tool_tilemap);
    set_widget_value(w_tile, 1);
    stroke(40, 40);
    new_gradient();
    editor.gradients[0].points = {{0, 1, 1}, {20, 4, 0}, {50, 0, 0}};
    std::vector<float> heights_before = heights();
    std::vector<uint8_t> tiles(terrain.tile_map, terrain.tile_map + terrain.tiles_per_side * terrain.tiles_per_side);
    std::string gates_before = gates_file_text();
    int statue_count = statues.count, billboard_count = billboards.count;
    float range = terrain.max_height - terrain.min_height;
    ASSERT_TRUE(save_track());

    unload();
    load();
    // Heights come back within one step of the 16-bit samples.
    std::vector<float> after = heights();
    for (size_t i = 0; i < after.size(); i++)
        ASSERT_NEAR(after[i], heights_before[i], range / 65535 * 1.01f) << i;
    EXPECT_EQ(gates_file_text(), gates_before);
    EXPECT_EQ(std::vector<uint8_t>(terrain.tile_map, terrain.tile_map + tiles.size()), tiles);
    ASSERT_EQ(statues.count, statue_count);
    EXPECT_FLOAT_EQ(statues.items[1].position[0], 12);
    EXPECT_FLOAT_EQ(statues.items[1].position[2], 52);
    ASSERT_EQ(billboards.count, billboard_count);
    EXPECT_FLOAT_EQ(billboards.items[billboard_count - 1].position[0], 60);
    ASSERT_EQ(editor.gradients.size(), 1u);
    EXPECT_EQ(editor.gradients[0].points.size(), 3u);
    EXPECT_EQ(terrain.change_flags, 0);
}

// The quit page warns about a track changed since its last save.
TEST_F(SaveTest, TheQuitPageKnowsAboutUnsavedChanges)
{
    open_track();
    EXPECT_FALSE(editor_track_modified());
    choose(tool_timing_gate);
    drag(20, 20, 24, 20);
    EXPECT_TRUE(editor_track_modified());
    press_key('s');
    EXPECT_FALSE(editor_track_modified());
}

TEST_F(SaveTest, AnUnwritableFolderKeepsTheChanges)
{
    open_track();
    std::vector<std::string> before = read_all(d);
    choose(tool_raise);
    stroke(32, 32);
    float raised = h(16, 16);
    // The save cannot be staged: a file that is not the editor's stands where
    // its staging folder goes (the tests run as a user whom modes do not stop).
    const std::string staging = d.dir() + ".saving";
    std::ofstream(staging) << "not the editor's";
    clear_messages();
    press_key('s');
    EXPECT_EQ(editor.message, "Save failed!");
    EXPECT_NE(std::string(message_line(0)).find("Track not saved"), std::string::npos);
    EXPECT_NE(terrain.change_flags & terrain_changed_since_save, 0);
    EXPECT_EQ(h(16, 16), raised);
    EXPECT_TRUE(read_all(d) == before); // the old files untouched
    // Once the way is clear the save goes through.
    EXPECT_TRUE(std::filesystem::is_regular_file(staging)); // and it is left alone
    std::filesystem::remove_all(staging);
    press_key('s');
    EXPECT_EQ(editor.message, "Saved!");
    // A track folder that cannot exist at all.
    editor.dir = d.dir() + "/.saving-file/track";
    d.write(".saving-file", "x");
    EXPECT_FALSE(save_track());
    EXPECT_TRUE(editor.active);
}

TEST_F(SaveTest, AGradientsFileThatCannotBeWrittenLeavesTheRest)
{
    open_track();
    std::filesystem::create_directories(d.path / "edinfo"); // a folder where the file goes
    choose(tool_raise);
    stroke(32, 32);
    clear_messages();
    press_key('s');
    EXPECT_TRUE(recent_message("Can't open 'edinfo'"));
    EXPECT_NE(d.read("terrain.hf").find("4 2.000000"), std::string::npos);
}
} // namespace
