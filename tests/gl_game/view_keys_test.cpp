// The keys and run flags of the loop, in the running game: screenshots, the
// watched rider, warp races, pause and video frames.
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

#include "core/console.h"
#include "core/messages.h"
#include "core/settings.h"
#include "formats/image.h"
#include "game_fixture.h"
#include "race/race.h"
#include "session/session.h"

namespace
{
using namespace game_test;

// Searches the whole log in the case's home; a log that can't be opened reads as empty and gives
// false. The callers ask after run_game_case has returned, when the child has ended.
bool logged(const fs::path &dir, const std::string &text)
{
    return read_file(home_of(dir) / "lastlog.txt").find(text) != std::string::npos;
}

// A race with the player in slot 0 and robots in the next slots.
void race_with_robots(int robots, int laps)
{
    // Clears the slots of any earlier lineup, so that just the player and the robots asked for
    // start; robots must stay below slot_count.
    std::fill(app.lineup, app.lineup + slot_count, (int)lineup_empty);
    app.lineup[0] = lineup_human;
    for (int i = 1; i <= robots; i++)
        app.lineup[i] = lineup_robot;
    // A failure here returns from this helper only: the scenario runs on, and the recorded failure
    // makes the child end with status 1.
    ASSERT_TRUE(reset_race(app.lineup, false, false, 0, laps, 0));
}

TEST(Screenshot, KeyWritesTheNextNumberedPngAndSaysSo)
{
    fs::path dir = case_dir("shot");
    run_game_case(
        dir, {"--track", "zaroviruru"},
        [](Driver &d) {
            d.key("esc"); // the menu opened at start-up
            d.frames(4);
            d.key("s");
            d.frames(2);
        },
        [](const fs::path &home) {
            // Earlier screenshots: numbering goes on after the largest.
            std::ofstream(home / "screenshot004.png") << "x";
            // The gap after 004 tells the largest number from the first free one: the next file is
            // 011, not 000 or 005.
            std::ofstream(home / "screenshot010.png") << "x";
        });
    Image shot;
    ASSERT_TRUE(read_png_file((home_of(dir) / "screenshot011.png").c_str(), &shot));
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
    EXPECT_EQ(shot.channels, 3);
    EXPECT_TRUE(logged(dir, "Saved \"screenshot011.png\""));
    fs::remove_all(dir);
}

TEST(Screenshot, UnwritableFileGivesAMessageAndTheGameGoesOn)
{
    fs::path dir = case_dir("shot_fail");
    run_game_case(dir, {"--track", "zaroviruru"}, [&](Driver &d) {
        // A disk that is full once a file reaches 32 KiB (the log stays below).
        signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write past the limit fails instead of killing the process.
        // The limit holds in the forked child only, so the test process can still write its own
        // files.
        rlimit limit{32768, 32768};
        setrlimit(RLIMIT_FSIZE, &limit);
        d.key("esc");
        d.key("s");
        d.frames(2);
        int tick = race.tick;
        d.frames(4);
        EXPECT_GT(race.tick, tick);
    });
    EXPECT_TRUE(logged(dir, "Can't write \"screenshot000.png\""));
    EXPECT_FALSE(fs::exists(home_of(dir) / "screenshot000.png")) << "no half-written picture is left";
    fs::remove_all(dir);
}

TEST(ViewedRider, BracketsFollowTheStandingsOnlyWhenSpying)
{
    fs::path dir = case_dir("viewed");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        race_with_robots(3, 1);
        d.key("esc");
        d.frames(8);
        ASSERT_EQ(app.viewed_slot, race.local_slot);
        d.key("]");
        EXPECT_EQ(app.viewed_slot, race.local_slot) << "the player's own view is kept without spying";
        settings.spy = 1;
        // The rider's place is found before the key press; the loop ends only on a match, so the
        // viewed slot must be in the standings.
        int at = 0;
        while (race.standings[at].slot != app.viewed_slot)
            at++;
        d.key("]");
        // The last place has no next: with four riders, at = 3 gives min(4, 3) = 3.
        int expected = race.standings[std::min(at + 1, race.standings_count - 1)].slot;
        EXPECT_EQ(app.viewed_slot, expected);
        // Three presses lead from last to first among four riders; the surplus ones test the stop.
        for (int i = 0; i < 5; i++)
            d.key("[");
        EXPECT_EQ(app.viewed_slot, race.standings[0].slot) << "stops at the first";
        for (int i = 0; i < 6; i++)
            d.key("]");
        EXPECT_EQ(app.viewed_slot, race.standings[race.standings_count - 1].slot) << "stops at the last";
    });
    fs::remove_all(dir);
}

TEST(Warp, RaceOverRestartsWithTheLineupRotated)
{
    fs::path dir = case_dir("warp");
    run_game_case(dir, {"--track", "zaroviruru", "--warp"}, [](Driver &d) {
        std::fill(app.lineup, app.lineup + slot_count, (int)lineup_empty);
        app.lineup[0] = lineup_robot;
        app.lineup[1] = lineup_robot;
        ASSERT_TRUE(reset_race(app.lineup, false, false, 0, 1, 0));
        d.key("esc");
        // 100 ticks a frame: a lap of the outdoor track is a few hundred frames.
        for (int i = 0; i < 3000 && app.lineup[2] != lineup_robot; i++)
            d.frames(1);
        // The lineup has moved up one slot: robot, robot, empty became empty, robot, robot. Slot 2
        // was empty before, which is why the loop watches it for the restart.
        EXPECT_EQ(app.lineup[0], lineup_empty);
        EXPECT_EQ(app.lineup[1], lineup_robot);
        EXPECT_EQ(app.lineup[2], lineup_robot);
        EXPECT_TRUE(slot_has_bike(2)) << "the next race runs with the rotated lineup";
        EXPECT_FALSE(slot_has_bike(0));
    });
    fs::remove_all(dir);
}

TEST(RecordVideo, FramesGoToOneFileInTheHomeFolderExceptWhilePaused)
{
    fs::path dir = case_dir("video");
    // 15 header bytes and 230400 of pixels make 230415 a frame.
    const size_t frame_bytes = std::string("P6\n320 240\n255\n").size() + 320 * 240 * 3; // a window
    run_game_case(dir, {"--track", "zaroviruru", "--record-video", "--glfinish"}, [&](Driver &d) {
        d.key("esc");
        d.frames(10);
        d.key("pause");
        d.frames(10); // paused: no frames
        d.key("pause");
        d.frames(5);
    });
    std::string video = read_file(home_of(dir) / "video000.ppm");
    ASSERT_EQ(video.size() % frame_bytes, 0u);
    size_t frames = video.size() / frame_bytes;
    // key() runs a frame too: 1 + 10 + 5 frames outside the pause make 16, and the two pause
    // presses add at most 2. Recording the pause as well would give 28.
    EXPECT_GE(frames, 14u);
    EXPECT_LE(frames, 18u);
    EXPECT_EQ(video.rfind("P6\n320 240\n255\n", 0), 0u);
    EXPECT_TRUE(logged(dir, "Recording video to \"video000.ppm\""));
    fs::remove_all(dir);
}
} // namespace
