// The results file of constructed races: its exact layout, which riders it
// lists and in what order, penalties, lapped riders, and when it is written.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/datafile.h"
#include "race/race.h"
#include "race/results.h"
#include "support/six_gate_race.h"

namespace
{
// Builds races from lists of gate times, lets update_standings work out the result and compares it
// with the expected results text, results board and file on disk. rider puts a rider and his times
// into a slot, update_standings calls the write_results hook once the race is final, and the text
// is made inside that hook, so it sees the finished race. The race and its hooks are globals, so a
// test that runs several races has to empty the grid in between.
class ResultsFile : public RaceFixture
{
  protected:
    // Ends the race; the text the race asked to write, "" when it asked none.
    std::string finish_race()
    {
        std::string text;
        // The hook keeps a reference to the local text, so it must not run once this method has
        // returned; the next finish_race puts a new one in its place.
        race_seams.write_results = [&] { text = results_file_text(1234); };
        update_standings();
        EXPECT_TRUE(race.results_final);
        return text;
    }
    // The gate progress is freed, while the bikes are only let go of. results_final has to go back
    // to false, or the check in finish_race could pass for a race that never ended.
    void clear_riders()
    {
        for (RaceSlot &s : race.slots) {
            free_gate_progress(&s.gates);
            s.bike = nullptr;
        }
        race.results_final = false;
        race.standings_count = race.final_count = 0;
    }
};

// The rows between the column headings and the first gate-times block.
std::vector<std::string> rider_rows(const std::string &text)
{
    std::vector<std::string> rows;
    // The inner search finds the end of the first line, the outer one that of the headings. For an
    // empty text npos + 2 wraps round to 1, nothing is found and the list stays empty.
    size_t at = text.find("\r\n", text.find("\r\n") + 2) + 2;
    // An empty line has end == at, which stops the loop before the gate times.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos && end > at; at = end + 2)
        rows.push_back(text.substr(at, end - at));
    return rows;
}

TEST_F(ResultsFile, LayoutOfHeadingsRowsAndGateTimes)
{
    rider(0, "7", two_laps(0), slot_robot, "yz250f(2018)");
    std::vector<int> skipped = two_laps(second);
    skipped[2] = -1; // rode gates 1 to 3 in the field's time: one second added
    rider(1, "12", skipped);
    rider(2, "5", steady(8, start + 11 * second, 10 * second), slot_replayed); // gone before the end
    // Number 5 has eight of the twelve gates; with -1 as his newest tick he shows up neither in
    // the rows nor among the gate times.
    race_seams.newest_state_tick = [](int) { return -1; };
    // Each block is a gate count and one line per lap, with no rider number, in the order of the
    // rows. Penalties are not in the gate times: number 12 passes the last gate at 121.000, and
    // his total is 121 + 1 = 122 s, 2:02.000.
    const char *expected = "Time=0.00|Laps=2|Track=testtrack|Date=1234\r\n"
                           " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
                           "   7 | yz250f(2018) |    2 |   2:00.000 |    2 |   1:00.000\r\n"
                           "  12 |        kx125 |    2 |   2:02.000 |    2 |   1:00.000\r\n"
                           "\r\n"
                           "12\r\n"
                           "  10.000   20.000   30.000   40.000   50.000   60.000\r\n"
                           "  70.000   80.000   90.000  100.000  110.000  120.000\r\n"
                           "\r\n"
                           "12\r\n"
                           "  11.000   21.000       -1   41.000   51.000   61.000\r\n"
                           "  71.000   81.000   91.000  101.000  111.000  121.000\r\n";
    EXPECT_EQ(finish_race(), expected);
}

TEST_F(ResultsFile, RidersListedInFinalOrderWithPenaltiesAndLaps)
{
    // Three laps at ten seconds a gate, positions 7-9 of lap 2 skipped in one
    // second where the field takes forty: 40 s of penalty, more than the
    // cutter's 21 s best lap, so he loses a lap and keeps 19 s.
    std::vector<int> cutter = steady(18, start + 10 * second, 10 * second);
    for (int i = 7; i <= 9; i++)
        cutter[i] = -1;
    // Position 6 is passed at 70 s and position 10 at 110 - 39 = 71 s. The last gate falls at 180
    // - 39 = 141 s, and with the 19 s kept the total is 160 s, the 2:40.000 below.
    for (int i = 10; i < 18; i++)
        cutter[i] -= 39 * second;
    const struct {
        const char *what;
        std::vector<std::pair<const char *, std::vector<int>>> riders; // slot = index
        std::vector<std::string> rows;
    } cases[] = {
        {"a tie on time goes to the lower slot",
         {{"30", two_laps(0)}, {"31", two_laps(0)}},
         {"  30 |        kx125 |    2 |   2:00.000 |    2 |   1:00.000",
          "  31 |        kx125 |    2 |   2:00.000 |    2 |   1:00.000"}},
        {"a lapped rider finishes at his next lap end, without a best lap",
         {{"1", steady(6, start + 20 * second, 20 * second)}, {"2", two_laps(0)}},
         {"   2 |        kx125 |    2 |   2:00.000 |    2 |   1:00.000",
          "   1 |        kx125 |    1 |   2:00.000 |    0 |   0:00.000"}},
        {"a penalty longer than the best lap costs a lap",
         {{"8", two_laps(0)}, {"9", cutter}},
         {"   8 |        kx125 |    2 |   2:00.000 |    2 |   1:00.000",
          "   9 |        kx125 |    2 |   2:40.000 |    2 |   0:21.000"}},
    };
    for (const auto &c : cases) {
        clear_riders();
        for (size_t i = 0; i < c.riders.size(); i++)
            rider(static_cast<int>(i), c.riders[i].first, c.riders[i].second);
        EXPECT_EQ(rider_rows(finish_race()), c.rows) << c.what;
    }
}

TEST_F(ResultsFile, BoardFromTheFirstFinishUnofficialThenFinal)
{
    rider(0, "7", steady(11, start + 10 * second, 10 * second));
    rider(1, "12", steady(8, start + 11 * second, 10 * second));
    update_standings();
    EXPECT_FALSE(results_board().shown) << "nobody has finished";
    // Filling the same slot again moves the race on: the twelfth gate at 120 s is the finish.
    rider(0, "7", two_laps(0));
    update_standings();
    ResultsBoard b = results_board();
    ASSERT_TRUE(b.shown);
    EXPECT_EQ(b.title, "Unofficial Results");
    ASSERT_EQ(b.rows.size(), 2u);
    EXPECT_EQ(b.rows[0].number, "  7");
    // Number 12 has eight gates, the last at 81 s; the leader passed that one at 80 s.
    EXPECT_EQ(b.rows[0].gap, "  1.000") << "the leader's lead over the second at the gate both passed";
    EXPECT_EQ(b.rows[0].lap, "2");
    EXPECT_EQ(b.rows[0].best_time, "1:00.000");
    EXPECT_EQ(b.rows[0].best_lap, "(2)");
    EXPECT_EQ(b.rows[1].position, "2");
    EXPECT_EQ(b.rows[1].lap, "1") << "the laps he has done";
    EXPECT_EQ(b.rows[1].gap, "L1");
    EXPECT_EQ(b.total_time, "") << "not over yet";

    std::vector<int> cutter = steady(18, start + 10 * second, 10 * second);
    for (int i = 7; i <= 9; i++)
        cutter[i] = -1;
    for (int i = 10; i < 18; i++)
        cutter[i] -= 39 * second;
    rider(1, "9", cutter);
    update_standings();
    ASSERT_TRUE(race.results_final);
    b = results_board();
    EXPECT_EQ(b.title, "Final Results");
    EXPECT_EQ(b.rows[1].gap, " 40.000");
    EXPECT_EQ(b.rows[1].best_time, "0:21.000");
    EXPECT_EQ(b.total_time, "Total Race Time: 2:00.000");
    EXPECT_EQ(b.penalties, (std::vector<std::string>{"  9 penalized 1 lap 19.00 seconds for cutting track"}));
}

TEST_F(ResultsFile, NotWrittenWithoutAWinner)
{
    int writes = 0;
    race_seams.write_results = [&] { writes++; };
    race.time_trial = true; // lap after lap, nobody finishes
    rider(0, "1", two_laps(0), slot_local);
    update_standings();
    EXPECT_FALSE(race.results_final);
    race.time_trial = false;
    // With time_trial off again, the missing gates alone keep the race open, since the rider still
    // has his twelve times.
    free_timing_gates(); // a track without gates has no finish
    update_standings();
    EXPECT_FALSE(race.results_final);
    EXPECT_EQ(writes, 0);
}

TEST_F(ResultsFile, WrittenToTheHomeRootWithCrLfEndings)
{
    std::string home = std::filesystem::temp_directory_path() / ("trialto_results_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    // The variable has to be set before the roots are reset, and roots(0) asked for after that.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    reset_data_roots();
    rider(0, "7", two_laps(0));
    race_seams.write_results = write_results_file;
    update_standings();
    std::string path = std::string(roots(0)) + "results.txt";
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected = results_file_text(0);
    // Everything but the date, which is the clock's.
    ASSERT_GT(written.size(), 40u);
    EXPECT_EQ(written.substr(written.find("\r\n")), expected.substr(expected.find("\r\n")));
    EXPECT_EQ(written.rfind("Time=0.00|Laps=2|Track=testtrack|Date=", 0), 0u);
    EXPECT_EQ(written.find('\n'), written.find("\r\n") + 1);
    // Undone before the directory goes, so that later tests do not look for their files in it.
    unsetenv("XDG_DATA_HOME");
    reset_data_roots();
    std::filesystem::remove_all(home);
}
} // namespace
