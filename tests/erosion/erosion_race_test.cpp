// Ruts in a race on the generated game data: a bike ridden with erosion on
// leaves the ground changed along its path and nowhere else, and the demo of
// that ride digs the same ruts when it is played back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "core/app.h"
#include "core/bindings.h"
#include "core/datafile.h"
#include "core/rider_controls.h"
#include "core/settings.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/race_erosion.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/erosion.h"
#include "sim/rider.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "track/catalogue.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
class ErosionOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("erosion");
        create_physics_world();
        init_replay();
        init_erosion();
        settings.demo_backups = 0;
    }
    static void TearDownTestSuite()
    {
        stop_demo_recording();
        close_demo_playback();
        destroy_race_bikes();
        unload_race_track();
        destroy_physics_world();
        race_seams = {};
        erosion_seams = {};
        clear_erosion_queue();
        app.engine.erosion_strength = 0;
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        ASSERT_GE(scan_tracks(), 1);
        ASSERT_TRUE(select_track("zaroviruru"));
        current_track.reload_requested = true; // fresh ground, whatever ran before
        app.engine.erosion_strength = 1024;
        clear_erosion_queue();
    }
    static std::string home;

    // Full throttle from the grid with the gate down at once; the wheels'
    // contact points of every tick are kept.
    void ride(int ticks, std::vector<std::array<float, 2>> *path)
    {
        race.start_tick = race.tick;
        float controls[control_count] = {};
        controls[1] = 1;
        for (int i = 0; i < ticks; i++) {
            Bike *b = slot_bike(race.local_slot);
            apply_rider_command(b, controls_to_rider(controls, false, false, b->controls.clutch, race.control_state));
            race_tick();
            for (const WheelContact &c : b->wheels)
                if (path && c.load > 0)
                    path->push_back({c.point[0], c.point[2]});
        }
    }
    // The points still merging go out, and the whole queue is dug.
    static void finish_ruts()
    {
        Bike *b = slot_bike(race.local_slot);
        for (ErosionWheel &w : b->erosion)
            erosion_flush_wheel(&w, race.tick, terrain.world_size);
        drain();
    }
    static void drain()
    {
        for (int i = 0; i < 100000 && erosion_queue.count > 0; i++)
            apply_erosion(terrain, nullptr, static_cast<float>(race.erode) / 1024, race.tick);
    }
    static std::vector<int> changed_vertices()
    {
        std::vector<int> out;
        for (int i = 0; i < terrain.side * terrain.side; i++)
            if (terrain.heights[i] != terrain.loaded_heights[i])
                out.push_back(i);
        return out;
    }
};
std::string ErosionOnGameData::home;

TEST_F(ErosionOnGameData, ABikeRiddenAcrossTheTrackLeavesRutsAlongItsPathOnly)
{
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    ASSERT_EQ(race.erode, 1024);
    ASSERT_TRUE(changed_vertices().empty());
    std::vector<std::array<float, 2>> path;
    ride(640, &path);
    finish_ruts();
    ASSERT_GT(path.size(), 600u);
    std::vector<int> changed = changed_vertices();
    ASSERT_GT(changed.size(), 50u) << "the wheels dug in";
    EXPECT_NE(terrain.change_flags, 0);
    // The widest rut reaches 5 ft and its dirt lands up to 2 ft behind.
    float farthest = 0;
    for (int v : changed) {
        float x = static_cast<float>(v % terrain.side) * terrain.spacing;
        float z = static_cast<float>(v / terrain.side) * terrain.spacing;
        float nearest = 1e9f;
        for (const auto &p : path)
            nearest = std::min(nearest, std::hypot(p[0] - x, p[1] - z));
        farthest = std::max(farthest, nearest);
    }
    EXPECT_LT(farthest, 8.0f);
}

// An online race starts on the server's ground: ruts left by the last race
// mean loading the track again, and the ground is locked against everything
// but the race's own erosion (which digs what the server sends back); the
// next offline race unlocks it.
TEST_F(ErosionOnGameData, AServerRaceStartsOnFreshGroundAndLocksIt)
{
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    ride(640, nullptr);
    finish_ruts();
    ASSERT_FALSE(changed_vertices().empty());

    race.server_reset = true;
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    EXPECT_TRUE(race.online);
    EXPECT_TRUE(changed_vertices().empty()) << "the rutted ground was loaded again";
    EXPECT_EQ(terrain.change_flags, 0);
    EXPECT_NE(terrain.change_lock, 0);
    int v = terrain.side * terrain.side / 2;
    float h = terrain.heights[v];
    set_height(terrain, v % terrain.side, v / terrain.side, h + 1);
    EXPECT_EQ(terrain.heights[v], h) << "locked";

    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    EXPECT_FALSE(race.online) << "a later reset is an offline race";
    EXPECT_EQ(terrain.change_lock, 0);
}

TEST_F(ErosionOnGameData, ADemoRecordedWithErosionDigsTheSameRutsWhenPlayedBack)
{
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, true, 0, 1000, 0));
    ASSERT_NE(demo_recording.file, nullptr);
    ride(640, nullptr);
    stop_demo_recording();
    drain(); // what was recorded, all dug
    std::vector<float> dug(terrain.heights, terrain.heights + terrain.side * terrain.side);
    ASSERT_GT(changed_vertices().size(), 50u);

    // Played back without "--erode": the demo carries its own setting.
    app.engine.erosion_strength = 0;
    current_track.reload_requested = true;
    int nobody[slot_count] = {};
    ASSERT_TRUE(reset_race(nobody, true, false, 0, 1000, 0));
    ASSERT_NE(demo_playback.file, nullptr);
    ASSERT_TRUE(changed_vertices().empty()) << "the track was loaded afresh";
    for (int i = 0; i < 2000 && !(demo_playback.ended && erosion_queue.count == 0); i++)
        race_tick();
    EXPECT_EQ(race.erode, 1024);
    ASSERT_TRUE(demo_playback.ended);
    EXPECT_EQ(erosion_queue.count, 0);
    int differ = 0;
    for (size_t i = 0; i < dug.size(); i++)
        differ += terrain.heights[i] != dug[i];
    EXPECT_EQ(differ, 0) << "vertices whose height differs from the recorded ride's";
}
} // namespace
