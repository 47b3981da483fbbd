// Robots on the generated default track, headless: with the auto pilot
// installed they leave the grid after the gate drops and ride through the
// first checkpoints on the lines through the gates, without lines learned.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "core/datafile.h"
#include "race/race.h"
#include "robots/auto_pilot.h"
#include "robots/robot.h"
#include "sim/bike.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/track_load.h"

namespace
{
class RobotsOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("robots");
        create_physics_world();
        init_robots();
    }
    static void TearDownTestSuite()
    {
        destroy_race_bikes();
        unload_race_track();
        destroy_physics_world();
        race_seams = {};
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        ASSERT_GE(scan_tracks(), 1);
        ASSERT_TRUE(select_track("zaroviruru"));
    }
    static std::string home;
};
std::string RobotsOnGameData::home;

// The starter walks out at once and the gate drops half a second later.
void quick_start()
{
    race.starter_tick = race.tick;
    race.start_tick = race.tick + 64;
}

TEST_F(RobotsOnGameData, RobotsLeaveTheGridAndPassTheFirstCheckpoints)
{
    int lineup[slot_count] = {lineup_robot, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    ASSERT_GT(track_gates.checkpoint_count, 3);
    quick_start();
    Vec3 grid = body_position(race.slots[0].bike->bodies[body_frame]);
    int crashes = 0;
    bool was_down = false;
    for (int i = 0; i < 40 * 128 && race.slots[0].gates.position < 4; i++) {
        race_tick();
        bool down = bike_crashed(race.slots[0].bike);
        crashes += down && !was_down;
        was_down = down;
    }
    Bike *b = race.slots[0].bike;
    Vec3 now = body_position(b->bodies[body_frame]);
    RobotRider &r = robot_rider(0);
    EXPECT_GE(race.slots[0].gates.position, 4)
        << "after " << race.tick / 128.0 << " s at " << now.x << " " << now.z << " from " << grid.x << " " << grid.z
        << " speed " << bike_speed(b) << " index " << r.point_index << "/" << robot_points(b).count << " recovery "
        << r.recovery << " crashes " << crashes;
    EXPECT_LE(crashes, 1);
}

// Learned lines go to the player's home directory and come back at the next reset.
TEST_F(RobotsOnGameData, LinesAreSavedPerTrackAndSkillAndReadBack)
{
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 2));
    ASSERT_GT(line_tables.segment_count, 0);
    ASSERT_EQ(line_count(0), 0);
    LinePoint points[3] = {{{1, 2, 3}, 30, 0}, {{1, 2, -5}, -31, 0.1f}, {{1, 2, -13}, 32, 0}};
    store_line(&segment_lines(0)[0], points, 3, 400, 900);
    ASSERT_TRUE(save_lines());
    EXPECT_TRUE(std::filesystem::exists(std::string(roots(0)) + "zaroviruru/lines_expert"));
    EXPECT_FALSE(std::filesystem::exists(std::string(roots(0)) + "zaroviruru/lines_expert.partial"));
    load_lines(0); // another skill: nothing learned there
    EXPECT_EQ(line_count(0), 0);
    load_lines(2);
    ASSERT_EQ(line_count(0), 1);
    EXPECT_EQ(segment_lines(0)[0].learned_two, 900);
    EXPECT_FLOAT_EQ(segment_lines(0)[0].points[1].speed, -31);
    std::filesystem::remove(std::string(roots(0)) + "zaroviruru/lines_expert");
}

// A damaged file on the track leaves the robots riding without lines.
TEST_F(RobotsOnGameData, ADamagedLinesFileIsRefusedAndRobotsStillRide)
{
    std::filesystem::create_directories(std::string(roots(0)) + "zaroviruru");
    std::string path = std::string(roots(0)) + "zaroviruru/lines_novice";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("ct03 3\n\x01\x02 garbage", f);
    fclose(f);
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    EXPECT_EQ(line_count(0), 0);
    quick_start();
    for (int i = 0; i < 10 * 128; i++)
        race_tick();
    EXPECT_GE(race.slots[0].gates.position, 1);
    std::filesystem::remove(path);
}
} // namespace
