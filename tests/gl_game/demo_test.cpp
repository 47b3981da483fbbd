// Demos recorded by the game and played back: named on the command line,
// skipped and rewound, rewound past the finish.
#include <algorithm>

#include "core/settings.h"
#include "game_fixture.h"
#include "race/race.h"
#include "race/results.h"
#include "session/session.h"
#include "sim/bike.h"
#include "track/gates.h"

namespace
{
using namespace game_test;

// The ground drawn coarse for the cases that ride whole races: what is
// recorded and played back never depends on the picture, and a whole race
// of the fine ground, drawn frame by frame, takes minutes under the
// sanitizers. Every frame is still drawn.
std::vector<std::string> with_coarse_ground(std::vector<std::string> args)
{
    args.insert(args.end(), {"--detail", "0.05"});
    return args;
}

// A one-lap race of two robots recorded by the game; made once per run of
// the tests and kept outside the cases' homes.
const fs::path &recorded_demo()
{
    static fs::path demo; // made once, removed at exit
    if (!demo.empty())
        return demo;
    fs::path dir = case_dir("record");
    run_game_case(dir, with_coarse_ground({"--track", "tarvisko"}), [](Driver &d) {
        ASSERT_TRUE(select_choice(settings.record, "Yes"));
        int lineup[slot_count] = {lineup_robot, lineup_robot};
        std::copy(lineup, lineup + slot_count, app.lineup);
        ASSERT_TRUE(reset_race(app.lineup, false, true, 0, 1, 0));
        d.key("esc");
        for (int i = 0; i < 3000 && !race.results_final; i++)
            d.long_frames(1);
        ASSERT_TRUE(race.results_final) << "the robots did not finish";
        d.long_frames(16); // the riders roll on after the line
    });
    fs::path kept = fs::temp_directory_path() / ("trialto_demo_" + std::to_string(getpid()) + ".qzdemo");
    fs::copy_file(home_of(dir) / "demos" / "default.qzdemo", kept, fs::copy_options::overwrite_existing);
    fs::remove_all(dir);
    demo = kept;
    std::atexit([] { fs::remove(demo); });
    return demo;
}

int riders_not_replayed()
{
    int n = 0;
    for (const RaceSlot &s : race.slots)
        n += s.bike && s.kind != slot_replayed;
    return n;
}

TEST(CommandLineDemo, PlaysOpenWithOnlyItsRidersAndSkipsAndRewinds)
{
    const fs::path &demo = recorded_demo();
    ASSERT_TRUE(fs::exists(demo));
    fs::path dir = case_dir("demo_cli");
    run_game_case(dir, {demo.string()}, [](Driver &d) {
        EXPECT_EQ(app.menu_page, -1) << "the demo is not hidden behind the main menu";
        d.frames(8);
        EXPECT_EQ(riders_not_replayed(), 0) << "no robot joins the demo's riders";
        EXPECT_TRUE(slot_has_bike(0));
        EXPECT_TRUE(slot_has_bike(1));
        d.long_frames(40); // 5 s in
        int before = race.tick;
        d.key("/");
        EXPECT_GE(race.tick, before + 128) << "skip";
        before = race.tick;
        d.key("\\");
        EXPECT_LE(race.tick, before - 64) << "rewind";
    });
    fs::remove_all(dir);
}

TEST(CommandLineDemo, RewindPastTheFinishTakesLapsBackAndWritesResultsOnce)
{
    const fs::path &demo = recorded_demo();
    fs::path dir = case_dir("demo_finish");
    run_game_case(dir, with_coarse_ground({demo.string()}), [](Driver &d) {
        int writes = 0;
        auto write = race_seams.write_results;
        race_seams.write_results = [&] {
            writes++;
            if (write)
                write();
        };
        for (int i = 0; i < 3000 && !race.results_final; i++)
            d.long_frames(1);
        ASSERT_TRUE(race.results_final);
        EXPECT_EQ(writes, 1);
        // The board of a one-lap race of robots: laps, gaps and best laps filled in.
        ResultsBoard board = results_board();
        ASSERT_EQ(board.rows.size(), 2u);
        for (const ResultsBoardRow &r : board.rows) {
            EXPECT_EQ(r.lap, "1");
            EXPECT_EQ(r.gap.find('-'), std::string::npos) << "gap " << r.gap;
            EXPECT_NE(r.best_time, "0:00.000");
            EXPECT_EQ(r.best_lap, "(1)");
        }
        EXPECT_EQ(race_length_text(), "1 lap");
        int winner = race.final_results[0].slot;
        int laps = laps_completed(race.slots[winner].gates);
        ASSERT_GE(laps, 1);
        // Back before the winner's last gate.
        int last = race.slots[winner].gates.position - 1;
        int back_to = gate_time(race.slots[winner].gates, last) - 3 * 128;
        while (race.tick > back_to)
            d.key("\\");
        EXPECT_FALSE(race.results_final) << "the race is not over again at once";
        EXPECT_FALSE(race.slots[winner].gates.finished);
        EXPECT_FALSE(slot_bike(winner)->finished);
        EXPECT_LT(laps_completed(race.slots[winner].gates), laps);
        d.frames(4);
        EXPECT_FALSE(race.results_final);
        for (int i = 0; i < 3000 && !race.results_final; i++) // the last rider may be far behind
            d.long_frames(1);
        EXPECT_TRUE(race.results_final) << "the riders finish again";
        EXPECT_EQ(laps_completed(race.slots[winner].gates), laps);
        EXPECT_EQ(writes, 1) << "the results file is written once per race";
    });
    fs::remove_all(dir);
}
} // namespace
