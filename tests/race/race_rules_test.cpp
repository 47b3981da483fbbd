// The race rules on constructed gate sequences: standings order, the finish,
// the end of the race, timed race length, cutting penalties, best laps, the
// lapped rule and gaps. No physics: the slots hold stand-in bikes that are
// only looked at.
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/alloc.h"
#include "race/race.h"
#include "sim/bike.h"
#include "support/six_gate_race.h"
#include "track/gates.h"

namespace
{
constexpr int gates_per_lap = 6;

// A three-lap race on the six gates, at its start.
class RaceRules : public RaceFixture
{
  protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        race.tick = start;
        race.extra_laps = race.race_laps = 3;
        race.half_race_lap = 2;
        current_track.dir.clear();
    }
    void rider(int slot, const std::vector<int> &times, int kind = slot_robot)
    {
        RaceFixture::rider(slot, "", times, kind);
    }
    std::vector<int> order()
    {
        std::vector<int> slots;
        for (int i = 0; i < race.standings_count; i++)
            slots.push_back(race.standings[i].slot);
        return slots;
    }
};

TEST_F(RaceRules, StandingsByPositionThenTimeThenSlot)
{
    race.race_laps = 1000; // nobody finishes
    rider(3, steady(4, 1100, 100));
    rider(1, steady(4, 1250, 50)); // the same last time as slot 3
    rider(0, steady(5, 1100, 100));
    rider(5, {});
    rider(2, steady(4, 1100, 90));
    update_standings();
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1, 3, 5}));
    EXPECT_EQ(race.standings[0].gate_position, 5);
    EXPECT_EQ(race.standings[0].time, 1500);
    EXPECT_EQ(race.standings[4].time, 0) << "no gate passed";
    EXPECT_FALSE(race.results_final);
}

// A 3-lap race: the last lap ends at position 17.
TEST_F(RaceRules, FinishComesAtTheFirstLapEndAfterTheWinner)
{
    rider(0, steady(18, 1100, 100)); // the winner: position 17 at 2800
    const struct {
        const char *what;
        std::vector<int> times;
        bool finished;
    } cases[] = {
        {"lap end before the winner's finish", steady(12, 1150, 100), false},
        {"mid-lap after it, last lap end before", steady(15, 1150, 100), false},
        {"next lap end after it", steady(18, 1150, 100), true},
        {"a lap down, lap end after it", steady(12, 1100, 300), true},
        {"no lap completed", steady(3, 1150, 100), false},
    };
    for (const auto &c : cases) {
        rider(1, c.times);
        race.slots[0].gates.finished = 0;
        update_standings();
        race.results_final = false; // each case judged on its own
        EXPECT_EQ(is_finished(1), c.finished) << c.what;
        EXPECT_EQ(race.slots[1].bike->finished, c.finished ? 1 : 0) << c.what << ": the bike's flag follows";
        EXPECT_TRUE(is_finished(0));
    }
    rider(0, steady(17, 1100, 100)); // one short of the last lap end
    rider(1, steady(18, 1150, 100));
    update_standings();
    EXPECT_TRUE(is_finished(1)) << "the new leader";
    EXPECT_FALSE(is_finished(0));
}

TEST_F(RaceRules, LapEndFinishesOnOwnLapsOrBehindTheWinnerButNeverInATimeTrial)
{
    rider(0, steady(12, 1100, 100));
    rider(1, steady(6, 1150, 100));
    update_standings();
    finish_at_lap_end(1);
    EXPECT_EQ(race.slots[1].gates.finished, 0);
    rider(0, steady(18, 1100, 100));
    finish_at_lap_end(0); // own laps reached the race's
    EXPECT_EQ(race.slots[0].gates.finished, 1);
    update_standings();
    finish_at_lap_end(1); // the leader is past the last lap end
    EXPECT_EQ(race.slots[1].gates.finished, 1);

    race.time_trial = true;
    rider(0, steady(18, 1100, 100));
    update_standings();
    finish_at_lap_end(0);
    EXPECT_FALSE(is_finished(0));
    EXPECT_EQ(race.slots[0].gates.finished, 0);
}

// Gates passed through the race's crossing: in order, skipped, taken back,
// the lap end that cannot be skipped, and the finish it brings.
TEST_F(RaceRules, CrossingsAdvanceTheSequenceAndFinishAtTheLastLapEnd)
{
    race.race_laps = 1;
    rider(0, {});
    rider(1, {});
    const struct {
        float z;
        int slot, gate; // gate passed, -1 none
        int position;
    } steps[] = {
        {1, 0, 0, 1},    {2, 0, -1, 1},                              // lingering in the gate just passed
        {41, 0, 2, 3},                                               // gate 1 skipped
        {21, 0, 1, 2},                                               // back into it: progress resumes after it
        {101, 0, -1, 2},                                             // the lap end is three gates ahead, out of reach
        {41, 0, 2, 3},   {61, 0, 3, 4}, {81, 0, 4, 5}, {1, 1, 0, 1}, // the other rider starts his lap
        {101, 0, 5, 6},                                              // the lap end: the winner finishes
        {1, 0, -1, 6},                                               // a finished rider passes nothing
    };
    int tick = start;
    for (const auto &s : steps) {
        race.tick = ++tick;
        EXPECT_EQ(race_gate_crossing(s.slot, 0, s.z), s.gate) << "z " << s.z << " tick " << tick;
        EXPECT_EQ(race.slots[s.slot].gates.position, s.position) << "z " << s.z;
    }
    EXPECT_EQ(race.slots[0].gates.finished, 1);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(race.results_final) << "the other rider is waited for";
    for (float z : {21.0f, 41.0f, 61.0f, 81.0f, 101.0f}) {
        race.tick = ++tick;
        race_gate_crossing(1, 0, z);
    }
    EXPECT_TRUE(race.results_final);
}

TEST_F(RaceRules, RaceEndsWhenEveryoneIsFinishedOrGone)
{
    int writes = 0, reports = 0, newest = 0;
    race_seams.write_results = [&] { writes++; };
    race_seams.report_series = [&] { reports++; };
    race_seams.newest_state_tick = [&](int) { return newest; };
    rider(0, steady(18, 1100, 100));
    rider(1, steady(13, 1150, 100));
    rider(2, steady(5, 1150, 100), slot_replayed); // a demo rider
    race.tick = 3000;
    newest = race.tick - 100; // his demo still runs
    update_standings();
    EXPECT_FALSE(race.results_final);
    rider(1, steady(18, 1150, 100));
    update_standings();
    EXPECT_FALSE(race.results_final) << "the demo rider is waited for";
    newest = race.tick - 10 * 128 - 1;
    update_standings();
    ASSERT_TRUE(race.results_final);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reports, 1);
    ASSERT_EQ(race.final_count, 3);
    EXPECT_EQ(race.final_results[0].slot, 0);
    EXPECT_EQ(race.final_results[2].slot, 2);
    rider(1, steady(20, 1150, 10));
    update_standings();
    EXPECT_EQ(race.standings[0].slot, 0) << "final standings stay";
    EXPECT_EQ(reports, 1);
}

TEST_F(RaceRules, RaceOfNobodyFinishedEndsWithoutAResultsFile)
{
    int writes = 0, reports = 0;
    race_seams.write_results = [&] { writes++; };
    race_seams.report_series = [&] { reports++; };
    rider(0, steady(7, 1100, 100), slot_replayed); // no history at all
    rider(1, steady(3, 1100, 100), slot_replayed);
    update_standings();
    EXPECT_TRUE(race.results_final);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(reports, 1);

    race.results_final = false;
    rider(0, steady(7, 1100, 100), slot_local);
    update_standings();
    EXPECT_FALSE(race.results_final) << "the player is never ignored offline";
}

// Lap-end times of the leader, each lap's gates evenly between.
std::vector<int> laps_ending_at(const std::vector<double> &seconds, int upto_tick)
{
    std::vector<int> t;
    double from = start;
    for (double s : seconds) {
        double to = start + s * second;
        for (int g = 1; g <= gates_per_lap; g++) {
            int tick = static_cast<int>(from + (to - from) * g / gates_per_lap);
            if (tick > upto_tick)
                return t;
            t.push_back(tick);
        }
        from = to;
    }
    return t;
}

// Ten minutes and two laps: lap 6 ends at 9:50, lap 7 at 11:20, so the race
// runs two laps past lap 7, the lap during which the time ran out.
TEST_F(RaceRules, TimedRaceRunsItsExtraLapsAfterTheLapInWhichTimeRanOut)
{
    race.duration_ticks = 10 * 60 * second;
    race.extra_laps = 2;
    race.race_laps = race.half_race_lap = race_laps_open;
    const std::vector<double> ends{100, 200, 300, 400, 500, 590, 680, 770};
    const struct {
        double at;
        int half_race_lap, race_laps;
    } moments[] = {
        {299, race_laps_open, race_laps_open},
        {301, 4, race_laps_open},
        {600, 4, race_laps_open},
        {679, 4, race_laps_open},
        {680, 4, 9},
        {771, 4, 9},
    };
    for (const auto &m : moments) {
        race.tick = start + static_cast<int>(m.at * second);
        rider(0, laps_ending_at(ends, race.tick));
        rider(1, laps_ending_at({110, 220}, race.tick));
        update_standings();
        EXPECT_EQ(race.half_race_lap, m.half_race_lap) << m.at << " s";
        EXPECT_EQ(race.race_laps, m.race_laps) << m.at << " s";
    }
    EXPECT_EQ(race_length_text(), "10 minutes + 2 laps");
}

// Three laps at ten seconds a gate; the cutter skips positions 7, 8 and 9 of
// his second lap, a stretch the field rides in 40 s.
std::vector<int> cut_lap(double stretch_seconds)
{
    std::vector<int> t = steady(18, start + 10 * second, 10 * second);
    int cut = static_cast<int>((40 - stretch_seconds) * second);
    for (int i = 7; i <= 9; i++)
        t[i] = -1;
    for (int i = 10; i < 18; i++)
        t[i] -= cut;
    return t;
}

TEST_F(RaceRules, CuttingCostsTheTimeGainedOverTheFieldPlusASecond)
{
    rider(0, steady(18, start + 10 * second, 10 * second));
    rider(1, steady(18, start + 11 * second, 10 * second));
    update_standings();
    EXPECT_EQ(field_average_ticks(6, 10), 40 * second);
    EXPECT_EQ(field_average_ticks(12, 16), 40 * second);
    EXPECT_EQ(field_average_ticks(-1, 0), 10 * second + second / 2) << "from the start";
    const struct {
        double stretch;
        int penalty;
    } cases[] = {
        {21, 20 * second}, // 20 s faster than the field's 40 s plus 1 s
        {41, 0},           // slower than the field: no gain
        {40.5, second / 2},
    };
    for (const auto &c : cases) {
        rider(2, cut_lap(c.stretch));
        EXPECT_EQ(cutting_penalty(race.slots[2].gates), c.penalty) << c.stretch;
    }
    rider(2, steady(18, start + 10 * second, 10 * second));
    EXPECT_EQ(cutting_penalty(race.slots[2].gates), 0);
    GateProgress none{};
    EXPECT_EQ(cutting_penalty(none), 0);
    race.standings_count = 0;
    EXPECT_EQ(field_average_ticks(6, 10), 60 * second) << "no sample";
}

TEST_F(RaceRules, FinalResultsTakeALapForAPenaltyLongerThanTheBestLap)
{
    rider(0, steady(18, start + 10 * second, 10 * second));
    rider(1, cut_lap(1)); // 40 s penalty; his cut lap 2 took 21 s
    rider(2, cut_lap(21));
    update_standings();
    ASSERT_TRUE(race.results_final);
    ASSERT_EQ(race.final_count, 3);
    const StandingsEntry &light = race.final_results[1], &heavy = race.final_results[2];
    EXPECT_EQ(race.final_results[0].slot, 0);
    EXPECT_EQ(light.slot, 2);
    EXPECT_EQ(light.laps_lost, 0);
    EXPECT_EQ(light.penalty, 20 * second);
    EXPECT_EQ(light.time, race.slots[2].gates.times[17] + 20 * second);
    EXPECT_EQ(heavy.slot, 1);
    EXPECT_EQ(heavy.laps_lost, 1);
    EXPECT_EQ(heavy.gate_position, 12);
    EXPECT_EQ(heavy.penalty, 19 * second);
}

TEST_F(RaceRules, BestLapIgnoresTheFirstAndKeepsTheEarlierOfTies)
{
    const struct {
        const char *what;
        std::vector<int> lap_seconds;
        int best;
    } cases[] = {
        {"one lap", {50}, 0},
        {"lap 1 fastest", {30, 60, 54}, 3},
        {"tie", {69, 51, 51, 60}, 2},
    };
    for (const auto &c : cases) {
        std::vector<int> t;
        int at = start;
        for (int s : c.lap_seconds)
            for (int g = 0; g < gates_per_lap; g++)
                t.push_back(at += s * second / gates_per_lap);
        rider(0, t);
        EXPECT_EQ(best_lap_number(race.slots[0].gates), c.best) << c.what;
    }
    EXPECT_EQ(lap_ticks(race.slots[0].gates, 1), 69 * second);
    EXPECT_EQ(lap_ticks(race.slots[0].gates, 5), 0);
}

// The leader rode positions 4 to 5 in 10 s; the rider reached 4 at 1100.
TEST_F(RaceRules, LappedAfterOneAndAHalfTimesTheLeadersStretchPlusTenSeconds)
{
    rider(0, steady(8, 1000, 10 * second));
    std::vector<int> slow = steady(5, 100, 250);
    const int enough = 1100 + 25 * second;
    const struct {
        int tick, start_tick;
        int riders;
        bool lapped;
    } cases[] = {
        {enough, start, 2, true},
        {enough - 1, start, 2, false},
        {enough, start, 1, false},
        {enough, enough - 10 * second + 1, 2, false}, // the race is younger than 10 s
    };
    for (const auto &c : cases) {
        race.tick = c.tick;
        race.start_tick = c.start_tick;
        if (c.riders == 2)
            rider(1, slow);
        else
            free_gate_progress(&race.slots[1].gates), race.slots[1].bike = nullptr;
        update_standings();
        EXPECT_EQ(is_lapped(1, 5), c.lapped) << c.tick << " with " << c.riders;
    }
    EXPECT_FALSE(is_lapped(0, 0));
}

TEST_F(RaceRules, GapsAndRaceLengthTexts)
{
    race.race_laps = 1000;
    rider(0, steady(6, 1000, 128));
    rider(1, steady(6, 1256, 128));
    rider(2, steady(4, 1000, 200));
    update_standings();
    EXPECT_FLOAT_EQ(standings_gap(race.standings, race.standings_count, 1), 2.0f) << "same position";
    EXPECT_FLOAT_EQ(standings_gap(race.standings, race.standings_count, 0), -2.0f) << "the leader against the second";
    // At the lower position less one, 3: 1600 against 1640.
    EXPECT_FLOAT_EQ(standings_gap(race.standings, race.standings_count, 2), (1600 - 1640) / 128.0f);
    EXPECT_EQ(standings_gap(race.standings, 1, 0), 0);

    const struct {
        int minutes_ticks, laps;
        const char *text;
    } texts[] = {{0, 5, "5 laps"},
                 {0, 1, "1 lap"},
                 {15 * 60 * 128, 0, "15 minutes"},
                 {(20 * 60 + 31) * 128, 2, "21 minutes + 2 laps"}};
    for (const auto &t : texts) {
        race.duration_ticks = t.minutes_ticks;
        race.extra_laps = t.laps;
        EXPECT_EQ(race_length_text(), t.text);
    }
}
} // namespace
