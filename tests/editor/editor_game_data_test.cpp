// The editor on the generated default track, as the game runs it: made by
// the track load with "--editor", saving into the home directory, the saved
// track loaded again by the race reset and raced on, and its POV-Ray scene
// rendered by POV-Ray itself.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "editor/editor.h"
#include "editor/editor_game.h"
#include "race/race.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "track/billboard.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/statue.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "ui/main_loop.h"
#include "ui/track_setup.h"

namespace
{
// Reads through the game's own file lookup, so an "@" name finds the file the game would use. A
// file that cannot be opened gives an empty string.
std::string read_game_file(const std::string &name)
{
    DataStream *in = open_data(name.c_str(), "rb");
    if (!in)
        return {};
    std::string bytes;
    char block[65536];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0)
        bytes.append(block, n);
    close_data(in);
    return bytes;
}

// The home directory, physics world and robots are shared by the whole suite, while SetUp() loads
// the track anew for each test. Files saved by one test stay in the home directory for those after
// it.
class EditorOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("editor");
        create_physics_world();
        init_robots();
    }
    // Bikes and track go before the physics world that holds their bodies. The seams and the
    // editor flag are global, so they are reset for other suites in the same program.
    static void TearDownTestSuite()
    {
        destroy_race_bikes();
        release_track_for_game();
        destroy_physics_world();
        race_seams = {};
        track_setup_seams = {};
        app.flags.editor = false;
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running.
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        // Set before reset_race(), whose track load makes the editor; the asserts at the end check
        // that it did.
        app.flags.editor = true;
        install_editor(nullptr);
        install_track_setup({}); // the editor's part, headless
        ASSERT_GE(scan_tracks(), 1);
        ASSERT_TRUE(select_track("zaroviruru"));
        // The track may still be in memory from the test before, with its edits; this asks for a
        // load from the files.
        current_track.reload_requested = true;
        // Slot 0 gets a robot and the remaining slots are zero.
        int lineup[slot_count] = {lineup_robot};
        ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
        ASSERT_TRUE(editor.active);
        ASSERT_EQ(editor.terrain, &terrain);
    }
    std::string dir() const { return "@" + current_track.dir; }
    static std::string home;
};
std::string EditorOnGameData::home;

const char *const ground_files[] = {"billboards",  "timing_gates",  "terrain.hf", "terrain.png",
                                    "shading.ppm", "shadingx2.ppm", "tilemap",    "statues"};

TEST_F(EditorOnGameData, SavedUnchangedTheFilesKeepTheirBytes)
{
    // Read before saving, because afterwards the same "@" names can lead to the saved copies.
    std::vector<std::string> loaded;
    for (const char *f : ground_files)
        loaded.push_back(read_game_file(dir() + "/" + f));
    ASSERT_TRUE(save_track());
    for (size_t i = 0; i < loaded.size(); i++) {
        std::string saved_path = home + "/Trialto/" + current_track.dir + "/" + ground_files[i];
        // Without this check the comparison below could pass by reading the original file again.
        // That one compares inside EXPECT_TRUE to keep binary contents out of the failure message.
        EXPECT_TRUE(std::filesystem::exists(saved_path)) << saved_path;
        EXPECT_TRUE(read_game_file(dir() + "/" + ground_files[i]) == loaded[i]) << ground_files[i];
    }
}

// Edits through the tools and directly in the data, keeps copies of what should survive, then
// saves, reloads and compares. The race at the end shows that the reloaded track can be ridden on.
TEST_F(EditorOnGameData, AnEditedTrackLoadsAgainAndARaceRunsOnIt)
{
    Terrain &t = terrain;
    // A ridge across the field, a moved gate, a moved statue, a new billboard and painted tiles.
    editor_set_window(1280, 720);
    choose_tool(tool_raise);
    for (float x = t.world_size * 0.3f; x < t.world_size * 0.7f; x += 4)
        apply_brush(x, t.world_size * 0.2f);
    take_snapshot();
    TimingGate &g = track_gates.checkpoints[2];
    g.position[0] += 3;
    editor_changed();
    int s = statues.file_start;
    ASSERT_LT(s, statues.count);
    statues.items[s].position[0] += 5;
    int b = billboards.file_start;
    ASSERT_LT(b, billboards.count);
    editor.billboard = b;
    billboard_press(t.world_size / 2, t.world_size / 2);
    for (int k = 0; k < 20; k++)
        t.tile_map[k] = 1;
    // Copied, since the reload replaces what these pointers lead to.
    std::vector<float> heights(t.heights, t.heights + t.side * t.side);
    std::vector<uint8_t> tiles(t.tile_map, t.tile_map + t.tiles_per_side * t.tiles_per_side);
    std::string gates = gates_file_text();
    float statue_x = statues.items[s].position[0];
    // Counted after the new billboard was placed, so the reload has to bring it back too.
    int statue_count = statues.count, billboard_count = billboards.count;
    // Heights are saved as 16-bit samples between the lowest and highest, so a reload may be off
    // by up to one step. A range of 100 ft gives about 0.0015 ft; the extra 1% allows for float
    // rounding.
    float step = (t.max_height - t.min_height) / 65535 * 1.01f;
    ASSERT_TRUE(save_track());

    current_track.reload_requested = true;
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    int differ = 0;
    // Adds 1 for each vertex that is off, giving one failure with a count instead of one per
    // vertex.
    for (size_t i = 0; i < heights.size(); i++)
        differ += std::fabs(t.heights[i] - heights[i]) > step;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(gates_file_text(), gates);
    EXPECT_TRUE(std::equal(tiles.begin(), tiles.end(), t.tile_map));
    // Fatal, because the next check indexes the list with s.
    ASSERT_EQ(statues.count, statue_count);
    EXPECT_FLOAT_EQ(statues.items[s].position[0], statue_x);
    // b was file_start before the save, so only the entries from there on are compared, wherever
    // the reloaded list begins them.
    EXPECT_EQ(billboards.count - billboards.file_start, billboard_count - b);

    race.starter_tick = race.tick;
    // The start lies 64 ticks ahead, so of the 768 ticks run below, 704 come after it.
    race.start_tick = race.tick + 64;
    int first = race.tick;
    for (int i = 0; i < 6 * 128; i++)
        race_tick();
    EXPECT_EQ(race.tick, first + 6 * 128);
    ASSERT_NE(race.slots[0].bike, nullptr);
}

// Leaving the editor view lifts every bike out of a hill raised under it.
TEST_F(EditorOnGameData, LeavingTheEditorSettlesBikesOntoTheNewGround)
{
    Bike *b = race.slots[0].bike;
    ASSERT_NE(b, nullptr);
    Vec3 before = body_position(b->bodies[body_frame]);
    // Rounds down to a vertex: with 2 ft spacing, x = 41 gives column 20.
    int col = (int)(before.x / terrain.spacing), row = (int)(before.z / terrain.spacing);
    // Raises 13 x 13 vertices by the same 3 ft, so the ground under the bike keeps its shape and
    // only its height changes.
    for (int r = row - 6; r <= row + 6; r++)
        for (int c = col - 6; c <= col + 6; c++)
            set_height(terrain, c, r, vertex_height(terrain, c, r) + 3);
    // Shows that the bike really is in the ground, or the lift below would prove nothing. The pass
    // leaves contact joints behind, which are emptied so that they do not act later.
    ASSERT_NE(collision_pass(b, terrain), 0);
    dJointGroupEmpty(physics.contacts);
    app.view_mode = ViewMode::editor;
    app.menu_page = -1;
    handle_event({'\t', 1});
    EXPECT_EQ(app.view_mode, ViewMode::chase);
    Vec3 after = body_position(b->bodies[body_frame]);
    // The ground rose by 3, so the bike must rise about as much: less than 2.5 would leave it
    // buried, 4 or more would throw it up. The unchanged x shows a straight lift.
    EXPECT_GE(after.y - before.y, 2.5);
    EXPECT_LT(after.y - before.y, 4);
    EXPECT_FLOAT_EQ(after.x, before.x);
    dJointGroupEmpty(physics.contacts);
}

TEST_F(EditorOnGameData, PovRayRendersTheExportedScene)
{
    if (std::system("command -v povray > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "povray is not installed (tools/install-packages)";
    std::filesystem::path scene = std::filesystem::path(home) / "pov";
    std::filesystem::create_directories(scene);
    ASSERT_TRUE(export_pov((scene / "track.pov").string()));
    // The scene reads the height field and the statue textures beside it,
    // by their names without the "@".
    std::vector<std::pair<std::string, std::string>> pictures = {{dir() + "/terrain.png", "terrain.png"}};
    for (int i = 0; i < statues.count; i++) {
        const char *name = statues.items[i].texture_name;
        // Adding the comparison moves the pointer past a leading "@": "@barrel.png" becomes
        // "barrel.png", and a name without it stays whole.
        if (name && statues.items[i].model_name)
            pictures.push_back({name, name + (name[0] == '@')});
    }
    for (const auto &[from, to] : pictures) {
        std::string bytes = read_game_file(from[0] == '@' ? from : "@" + from);
        ASSERT_FALSE(bytes.empty()) << from;
        // A texture name may contain directories, which have to exist before the file can be
        // opened.
        std::filesystem::create_directories((scene / to).parent_path());
        std::ofstream(scene / to, std::ios::binary) << bytes;
    }
    // Each billboard picture is a macro of the scene that includes the export.
    std::set<std::string> macros;
    // The set keeps one macro for each picture, however many billboards use it.
    for (int i = 0; i < billboards.count; i++)
        if (billboards.items[i].texture_name)
            macros.insert(pov_identifier(billboards.items[i].texture_name));
    std::ofstream main(scene / "scene.pov");
    for (const std::string &m : macros)
        main << "#macro " << m << "() sphere { <0, 2, 0>, 2 pigment { rgb <0.1, 0.6, 0.1> } } #end\n";
    float w = terrain.world_size;
    // The camera hangs as high as the field is wide, a little outside one edge, looking at the
    // centre: for w = 100 it is at <50, 100, -20> and looks at <50, 0, 50>.
    main << "#include \"track.pov\"\n"
         << "camera { location <" << w / 2 << ", " << w << ", " << -w * 0.2f << "> look_at <" << w / 2 << ", 0, "
         << w / 2 << "> }\n"
         << "light_source { <0, 5000, 0> rgb 1 }\n"
         << "object { ground pigment { rgb <0.6, 0.5, 0.3> } }\nobject { billboards }\n"
         << (statues.count ? "object { statues }\n" : "");
    // Closed here so that the whole scene is on disk before POV-Ray reads it.
    main.close();
    // Run inside the scene directory, where the include and the picture names resolve. A tiny
    // image is enough, as only success is checked.
    std::string command =
        "cd '" + scene.string() + "' && povray +W64 +H48 -D -GA +Iscene.pov +Oout.png > povray.log 2>&1";
    int rc = std::system(command.c_str());
    std::ifstream log(scene / "povray.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Shows the last 1500 characters of the log; the size test keeps the unsigned subtraction from
    // wrapping on a shorter one.
    EXPECT_EQ(rc, 0) << text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
    EXPECT_TRUE(std::filesystem::exists(scene / "out.png"));
}
} // namespace
