// Series events raced on the generated default track, headless: the grid of
// numbered robots and the player, the event's length and banner, practice
// that never touches the standings, and an entered event left by the next
// reset, committed from the standings and followed by the reversed grid.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "race/race.h"
#include "race/results.h"
#include "race/series.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
std::string points(int close)
{
    std::string t = "10 8 6";
    for (int i = 3; i < 40; i++)
        t += " 0";
    t += "\n" + std::to_string(close) + " 10 5";
    for (int i = 3; i < 40; i++)
        t += " 0";
    return t + "\n";
}

class SeriesOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::string pattern = "/tmp/trialto_series_race_XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back(0);
        home = mkdtemp(path.data());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("HOLM_LOGFILE", (home + "/log.txt").c_str(), 1);
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        reset_data_roots();
        std::filesystem::create_directories(roots(0));
        std::ofstream(std::string(roots(0)) + "duel.series")
            << "\"Duel\" 2 Novice 20 21 2\n\"Opener\" zaroviruru 10 2\n"
            << points(0) << "Closer zaroviruru 0 3\n"
            << points(30);
        create_physics_world();
        init_robots();
    }
    static void TearDownTestSuite()
    {
        destroy_race_bikes();
        release_race_track();
        destroy_physics_world();
        race_seams = {};
        series_state = SeriesState{};
        free_index();
        reset_data_roots();
        unsetenv("QZ_HOME");
        unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            GTEST_SKIP() << "build the game_data target first";
        ASSERT_GE(scan_tracks(), 1);
    }
    static std::string number(int slot)
    {
        const Bike *b = race.slots[slot].bike;
        return b ? b->resources.number : "";
    }
    static bool standings_written() { return std::filesystem::exists(std::string(roots(0)) + "duel.series_standings"); }
    static std::string home;
};
std::string SeriesOnGameData::home;

TEST_F(SeriesOnGameData, PracticeLeavesTheStandingsAndAnEnteredEventIsCommittedOnce)
{
    init_results();
    // Ours beside the series the game data ships.
    int k = -1;
    for (size_t i = 0; i < series_state.list.size(); i++)
        if (series_state.list[i].file.find("duel") != std::string::npos)
            k = (int)i;
    ASSERT_GE(k, 0);
    ASSERT_TRUE(practice_next_event(k));
    EXPECT_EQ(current_track.dir, "zaroviruru");
    EXPECT_EQ(number(0), "20");
    EXPECT_EQ(number(1), "21");
    EXPECT_EQ(race.local_slot, 2) << "the player after the field";
    EXPECT_EQ(race.duration_ticks, 10 * 60 * 128);
    EXPECT_EQ(race.extra_laps, 2);
    EXPECT_EQ(series_state.banner, "Opener");
    ASSERT_TRUE(practice_next_event(k));
    EXPECT_FALSE(standings_written()) << "a practice is never committed";
    EXPECT_EQ(series_state.list[k].events_completed, 0);

    ASSERT_TRUE(enter_next_event(k));
    EXPECT_EQ(series_state.running_series, k);
    EXPECT_FALSE(enter_next_event(k)) << "the running series is not entered again";
    // The next reset leaves the event: everybody still on the grid, the
    // robots placed by slot, the player without a place.
    ASSERT_TRUE(practice_next_event(k));
    EXPECT_EQ(series_state.running_series, -1);
    const Series &s = series_state.list[k];
    ASSERT_EQ(s.events_completed, 1);
    EXPECT_EQ(s.events[0].place[0], 0);
    EXPECT_EQ(s.events[0].place[1], 1);
    EXPECT_EQ(s.events[0].place[2], 2);
    EXPECT_TRUE(standings_written());
    // The second event's grid: the placeless player first, the winner last.
    EXPECT_EQ(race.local_slot, 6);
    EXPECT_EQ(number(8), "21");
    EXPECT_EQ(number(10), "20");
    EXPECT_EQ(race.duration_ticks, 0);
    EXPECT_EQ(series_state.banner, "Closer");
}
} // namespace
