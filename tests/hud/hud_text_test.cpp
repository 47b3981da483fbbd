// What the heads-up display writes: times, the race length, the pit board's
// lines, the gaps and the riders just ahead, from a race set up by hand.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "race/race.h"
#include "render/hud.h"
#include "track/gates.h"

TEST(HudTimes, ClockTenthsAndRaceLength)
{
    EXPECT_EQ(race_clock_text(0), "0:00.000");
    EXPECT_EQ(race_clock_text(128 * 75 + 64), "1:15.500");
    EXPECT_EQ(race_clock_text(-5), "0:00.000");
    EXPECT_EQ(tenths_text(61.29), "1:01.2");
    EXPECT_EQ(tenths_text(59.99), "0:59.9");
    EXPECT_EQ(tenths_text(0.3), "0:00.3");
    struct Case {
        int duration_ticks, laps;
        const char *text;
    } cases[] = {
        {0, 3, "3 laps"},
        {10 * 60 * 128, 0, "10 minutes"},
        {10 * 60 * 128, 2, "10 minutes + 2 laps"},
        {(int)(9.6 * 60 * 128), 0, "10 minutes"}, // rounded to the nearest minute
    };
    for (auto &c : cases) {
        race.duration_ticks = c.duration_ticks;
        race.extra_laps = c.laps;
        EXPECT_EQ(race_length_text(), c.text);
    }
    race.duration_ticks = race.extra_laps = 0;
}

TEST(HudTachometer, NeedleAndGearCell)
{
    EXPECT_FLOAT_EQ(needle_degrees(0), -135);
    EXPECT_FLOAT_EQ(needle_degrees(8000), 0);
    EXPECT_FLOAT_EQ(needle_degrees(16000), 135);
    struct Case {
        int gear, column, row;
    } cases[] = {{0, 0, 0}, {2, 2, 0}, {3, 0, 1}, {4, 1, 1}, {5, 2, 1}, {8, 2, 2}, {9, 0, 0}, {-1, 0, 0}};
    for (auto &c : cases) {
        int column = -1, row = -1;
        gear_cell(c.gear, &column, &row);
        EXPECT_EQ(column, c.column) << c.gear;
        EXPECT_EQ(row, c.row) << c.gear;
    }
}

TEST(HudMessages, VisibleLinesOldestFirst)
{
    clear_messages();
    settings.message_lines = 3;
    for (const char *m : {"one", "two", "three", "four"})
        show_message("%s", m);
    EXPECT_EQ(visible_messages(), (std::vector<std::string>{"two", "three", "four"}));
    messages.visible = 1;
    EXPECT_EQ(visible_messages(), (std::vector<std::string>{"four"}));
    messages.visible = 0;
    EXPECT_TRUE(visible_messages().empty());
    settings.message_lines = 5;
    clear_messages();
}

namespace
{

// Four checkpoints, a first lap of 4 positions and laps of 4 after it.
class RaceFigures : public ::testing::Test
{
  protected:
    int times[5][16];
    int lap_entries[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    TimingGate checkpoints[4] = {};

    void SetUp() override
    {
        track_gates.checkpoints = checkpoints;
        track_gates.checkpoint_count = 4;
        track_gates.laps = lap_entries;
        track_gates.first_count = 4;
        track_gates.normal_count = 4;
        race = Race{};
        race.start_tick = 128;
        race.race_laps = 3;
        race.extra_laps = 3;
        race.local_slot = 0;
    }
    void TearDown() override
    {
        track_gates.checkpoints = nullptr;
        track_gates.checkpoint_count = 0;
        track_gates.laps = nullptr;
        track_gates.first_count = track_gates.normal_count = 0;
        race = Race{};
    }

    // A rider who passed positions 0..count-1 at the given ticks.
    void rider(int slot, std::vector<int> passed)
    {
        GateProgress &g = race.slots[slot].gates;
        for (size_t i = 0; i < passed.size(); i++)
            times[slot][i] = passed[i];
        g.times = times[slot];
        g.time_count = (int)passed.size();
        g.time_capacity = 16;
        g.position = (int)passed.size();
    }
    void standings(std::vector<int> slots)
    {
        race.standings_count = 0;
        for (int s : slots) {
            const GateProgress &g = race.slots[s].gates;
            race.standings[race.standings_count++] = {s, g.position, g.position > 0 ? g.times[g.position - 1] : 0};
        }
    }
};

} // namespace

TEST_F(RaceFigures, GapsComparePassingTimesAtTheLastSharedGate)
{
    rider(1, {200, 300, 400, 500, 600}); // leader, into lap 2
    rider(0, {210, 310, 420, 520, 640}); // at the leader's gate, 40 ticks after him
    rider(2, {230, 330, 450});           // a gate behind
    standings({1, 0, 2});
    race.tick = 700;
    EXPECT_FLOAT_EQ(standings_gap(race.standings, race.standings_count, 1), 40 / 128.0);
    EXPECT_FLOAT_EQ(standings_gap(race.standings, race.standings_count, 0),
                    -40 / 128.0); // the leader against the one behind
    EXPECT_FLOAT_EQ(standings_gap(race.standings, race.standings_count, 2), (450 - 420) / 128.0);
    EXPECT_EQ(standings_gap(race.standings, race.standings_count, 3), 0);
    EXPECT_EQ(standings_place(2), 2);
    EXPECT_EQ(standings_place(7), -1);

    std::vector<std::string> board = pit_board_lines(0);
    ASSERT_GE(board.size(), 3u);
    EXPECT_EQ(board[0], "Rider 1"); // no bike: no plate to read the name from
    EXPECT_EQ(board[1], "L2 P2");
    EXPECT_EQ(board[2], "+0.3 ");
    EXPECT_EQ(board.size(), 4u);
    EXPECT_EQ(board[3], "Last - 0:03.0 "); // lap 1: from the start at tick 128 to tick 520
}

TEST_F(RaceFigures, NoGapBeforeBothHaveATime)
{
    rider(0, {});
    rider(1, {});
    standings({0, 1});
    EXPECT_EQ(standings_gap(race.standings, race.standings_count, 0), 0);
    EXPECT_EQ(standings_gap(race.standings, race.standings_count, 1), 0);
    std::vector<std::string> board = pit_board_lines(0);
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[1], "L1 P1");
    EXPECT_EQ(board[2], "+0.0 ");
}

TEST_F(RaceFigures, BestLapLeavesOutTheFirstLap)
{
    // Lap ends at positions 3, 7, 11: laps of 3.0 s (from the start), 5.0 s and 4.0 s.
    std::vector<int> t(12, 0);
    for (int i = 0; i < 12; i++)
        t[i] = 128 + 128 * (i + 1) * 3 / 4;
    t[3] = 128 + 384, t[7] = t[3] + 640, t[11] = t[7] + 512;
    rider(0, t);
    standings({0});
    EXPECT_DOUBLE_EQ(best_lap_seconds(race.slots[0].gates, race.start_tick), 4.0);
    race.race_laps = 5;
    std::vector<std::string> board = pit_board_lines(0);
    EXPECT_EQ(board[1], "L4 P1");
    EXPECT_EQ(board[2], "Last - 0:04.0 ");
    EXPECT_EQ(board[3], "Best - 0:04.0");
}

TEST_F(RaceFigures, LapCountStopsAtTheRaceLengthAndTimedRacesShowPlacesOnly)
{
    rider(0, {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400});
    standings({0});
    EXPECT_EQ(pit_board_lines(0)[1], "L3 P1");
    race.duration_ticks = 5 * 60 * 128;
    race.race_laps = 1000000; // not fixed until the time is up
    EXPECT_EQ(pit_board_lines(0)[1], "P1");
}

TEST_F(RaceFigures, RidersJustAheadWithinThreeSecondsAtMyLastGate)
{
    rider(0, {1000, 2000, 3000});      // me, at position 3
    rider(1, {900, 1900, 2700, 3500}); // 2.3 s ahead at my last gate
    rider(2, {950, 1950, 2990});       // 0.1 s ahead
    rider(3, {800, 1800, 2500, 3100}); // 3.9 s ahead: too far
    rider(4, {990, 1990, 3000});       // level with me: not ahead
    standings({1, 3, 2, 4, 0});
    race.tick = 3200;
    EXPECT_EQ(riders_ahead_text(0), " Rider (2.3)  Rider (0.1) ");
    race.tick = 2700 + 15 * 128 + 1; // rider 1 passed that gate more than 15 s ago
    EXPECT_EQ(riders_ahead_text(0), " Rider (0.1) ");
    EXPECT_EQ(riders_ahead_text(1), ""); // the leader has nobody ahead
}
