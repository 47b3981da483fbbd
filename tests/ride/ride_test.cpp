/*
 * Rides bikes by script through run_ride and judges the physics and the tool by the CSV rows, exit
 * status and error text that come back. A script goes to a temporary file, ride_args builds the
 * argument list around it, and helpers such as first_time and any_crash search the rows. The
 * RideBehaviour tests run once on flat ground and once on the default track, while the drops use
 * flat ground only. Speeds are in feet per second and a second has 128 ticks, so "--every 128"
 * gives a row a second.
 */
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "ride_fixture.h"

namespace
{
// Gives the track, bike, script and length, then any further options. The seconds are written with
// six decimals, so 0.25 becomes "0.250000".
std::vector<std::string> ride_args(const std::string &track, const std::string &script, double seconds,
                                   std::vector<std::string> more = {})
{
    std::vector<std::string> a{"--track",   track,
                               "--bike",    stock_bike,
                               "--script",  write_temp_file("script.txt", script),
                               "--seconds", std::to_string(seconds)};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

bool any_crash(const RideRun &run)
{
    for (const RideRow &r : run.rows)
        if (r.crashed)
            return true;
    return false;
}

// The first time a row satisfies the test, or -1.
template <typename F> double first_time(const RideRun &run, F test)
{
    // Rows are taken in output order, so the time is only as fine as --every: with 8 ticks, a
    // sixteenth of a second.
    for (const RideRow &r : run.rows)
        if (test(r))
            return r.t;
    return -1;
}

// The parameter is the name of the ground, passed on as --track.
class RideBehaviour : public ::testing::TestWithParam<const char *>
{
  protected:
    void SetUp() override
    {
        if (std::string(GetParam()) != "flat" && !default_track_present())
            GTEST_SKIP() << "the generated game data has no default track";
    }
    // A failed run is recorded with EXPECT, since ASSERT works only in functions that return void,
    // and the test goes on with the run it got.
    RideRun ride(const std::string &script, double seconds, std::vector<std::string> more = {})
    {
        RideRun run = run_ride(ride_args(GetParam(), script, seconds, more));
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }
};
} // namespace

TEST_P(RideBehaviour, StandingStillTheDabKeepsTheBikeUp)
{
    RideRun run = ride("0 throttle 0\n", 30, {"--every", "128"});
    // One row at t = 0 and one after each of the 30 seconds.
    ASSERT_EQ(run.rows.size(), 31u);
    EXPECT_FALSE(any_crash(run));
    const RideRow &last = run.rows.back();
    EXPECT_LT(std::fabs(last.lean), 0.2);
    EXPECT_LT(last.speed, 1);
    // Compared with the first row, so the height of the ground itself drops out.
    EXPECT_GT(last.y - run.rows.front().y, -1.5); // not lying on its side
}

TEST_P(RideBehaviour, FullThrottleReachesSixtyMphAndTopGearWithoutRunningAway)
{
    RideRun run = ride("0 throttle 1\n", 12, {"--every", "8"});
    // 60 mph is 88 ft/s. A bike that never gets there gives -1, which fails the lower bound below.
    double t60 = first_time(run, [](const RideRow &r) { return r.speed >= 88; });
    RecordProperty("seconds_to_60_mph", std::to_string(t60));
    EXPECT_GE(t60, 2);
    EXPECT_LE(t60, 6);
    double max_rpm = 0;
    for (const RideRow &r : run.rows)
        max_rpm = std::max(max_rpm, r.rpm);
    EXPECT_LT(max_rpm, 12500); // the torque table turns negative before the engine runs away
    // The script has no gear control, so the shifts up to 5 must come without the rider asking.
    EXPECT_EQ(run.rows.back().gear, 5);
    EXPECT_FALSE(any_crash(run));
}

TEST_P(RideBehaviour, BothBrakesStopFromSixtyMphWithinThreeSeconds)
{
    // Starts at 60 mph through --speed, with both brakes full on from the first tick.
    RideRun run = ride("0 front_brake 1\n0 rear_brake 1\n", 4, {"--every", "8", "--speed", "88"});
    double stopped = first_time(run, [](const RideRow &r) { return r.speed < 1; });
    RecordProperty("seconds_to_stop", std::to_string(stopped));
    // Also catches the -1 of a bike that never stopped, which the upper bound alone would let
    // through.
    EXPECT_GT(stopped, 0);
    EXPECT_LE(stopped, 3);
    EXPECT_FALSE(any_crash(run));
}

TEST_P(RideBehaviour, HalfSteerAtThirtyMphTurnsACircleAndStaysUp)
{
    RideRun run = ride("0 throttle 0.3\n0 steer 0.5\n", 30, {"--every", "16", "--speed", "44"});
    double turned = 0, previous = 0;
    bool first = true;
    for (size_t i = 1; i < run.rows.size(); i++) {
        // The heading comes from the movement between two rows, not from the way the bike points.
        double h = std::atan2(run.rows[i].x - run.rows[i - 1].x, run.rows[i].z - run.rows[i - 1].z);
        // The remainder keeps each change within half a turn: from 3.1 to -3.1 the plain
        // difference is -6.2, but the bike turned only about 0.08. The first heading has nothing
        // to be compared with.
        if (!first)
            turned += std::remainder(h - previous, 2 * M_PI);
        previous = h;
        first = false;
    }
    // The sign depends on the side the bike turns to, so only the size counts; 2 pi is one full
    // circle.
    EXPECT_GT(std::fabs(turned), 2 * M_PI);
    EXPECT_FALSE(any_crash(run));
    for (const RideRow &r : run.rows)
        EXPECT_LT(std::fabs(r.lean), 1.0) << "t " << r.t;
}

// The ground becomes the end of the test's name, where gtest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Grounds, RideBehaviour, ::testing::Values("flat", default_track),
                         [](const auto &info) { return std::string(info.param); });

TEST(RideDrops, SixFeetAtFortyMphLandsWithoutACrash)
{
    // The empty setup means no --setup option, which leaves the default arcade physics; the
    // landing must hold with and without it. 58.67 ft/s is 40 mph.
    for (const char *setup : {"", "arcade=No\n"}) {
        std::vector<std::string> more{"--every", "8", "--speed", "58.67", "--drop", "6"};
        if (*setup)
            more.insert(more.end(), {"--setup", write_temp_file("setup.cfg", setup)});
        RideRun run = run_ride(ride_args("flat", "0 throttle 0\n", 4, more));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(any_crash(run)) << setup;
        EXPECT_GT(run.rows.back().speed, 20) << setup;
    }
}

TEST(RideDrops, FiftyFeetCrashesTheRiderWhoIsBackOnAfterTheRecovery)
{
    // Arcade physics has to be off here, or the rider would stay on as in the test after this one.
    std::string setup = write_temp_file("setup.cfg", "arcade=No\n");
    RideRun run = run_ride(ride_args("flat", "0 throttle 0\n", 40,
                                     {"--every", "8", "--speed", "58.67", "--drop", "50", "--setup", setup}));
    ASSERT_EQ(run.status, 0) << run.err;
    double down = first_time(run, [](const RideRow &r) { return r.crashed == 1; });
    ASSERT_GT(down, 0);
    // At normal gravity a fall of 50 ft takes about 1.8 s, the root of 2 * 50 / 32.2.
    EXPECT_LT(down, 2.5); // on landing
    // The rider is also uncrashed while falling, so only rows after the crash may count as the
    // recovery.
    double up = first_time(run, [&](const RideRow &r) { return r.t > down && r.crashed == 0; });
    ASSERT_GT(up, 0) << "still down after 40 s";
    EXPECT_GE(up - down, 4.0); // at least the 512 ticks of the recovery
    EXPECT_EQ(run.rows.back().crashed, 0);
}

TEST(RideDrops, ArcadePhysicsKeepsTheRiderOnAfterFiftyFeet)
{
    // The settings' default is arcade physics, which leaves the crash rules
    // of the rider's speed and jolt out.
    RideRun run =
        run_ride(ride_args("flat", "0 throttle 0\n", 5, {"--every", "8", "--speed", "58.67", "--drop", "50"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(any_crash(run));
}

TEST(RideTool, ScriptErrorsNameTheLine)
{
    struct Case {
        const char *script, *message;
    } cases[] = {
        {"0 throttle 1\n1 nitro 1\n", "line 2: unknown control 'nitro'"},
        {"# warm up\n0 throttle full\n", "line 2: bad value 'full'"},
        {"0 throttle 1\n2 steer 0.5\n1 steer 0\n", "line 3: time 1 is before the previous line's"},
        {"x throttle 1\n", "line 1: bad time 'x'"},
        {"0 throttle\n", "line 1: expected TIME CONTROL VALUE"},
        {"0 throttle nan\n", "line 1: bad value 'nan'"},
    };
    for (const Case &c : cases) {
        RideRun run = run_ride(ride_args("flat", c.script, 1));
        EXPECT_EQ(run.status, 1) << c.script;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.rows.empty());
    }
}

TEST(RideTool, BadArgumentsAreRefusedInOneLine)
{
    std::string script = write_temp_file("script.txt", "0 throttle 1\n");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // The first case leaves out --seconds; the others have one wrong or unfinished option each.
    std::vector<Case> cases = {
        {{"--track", "flat", "--bike", stock_bike, "--script", script}, "are required"},
        {{"--track", "flat", "--bike", stock_bike, "--script", script, "--seconds", "ten"},
         "bad value 'ten' for --seconds"},
        {{"--track", "flat", "--bike", stock_bike, "--script", script, "--seconds", "1", "--bikes", "0"},
         "bad value '0' for --bikes"},
        {{"--track", "flat", "--bike", stock_bike, "--script", script, "--seconds", "1", "--colour", "red"},
         "unknown option '--colour'"},
        {{"--track", "flat", "--bike", stock_bike, "--script", script, "--seconds"}, "missing value for --seconds"},
    };
    for (const Case &c : cases) {
        RideRun run = run_ride(c.args);
        EXPECT_EQ(run.status, 2);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix.
        EXPECT_EQ(run.err.rfind("trialto-ride: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first newline must also be the last character.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
    }
    // The arguments are well formed here and only the script file is missing, so the status is 1
    // as for a bad script, not 2.
    RideRun missing = run_ride({"--track", "flat", "--bike", stock_bike, "--script", "/nonexistent", "--seconds", "1"});
    EXPECT_EQ(missing.status, 1);
}

TEST(RideTool, RowsEveryTicksForEveryBikeAndTimingLast)
{
    RideRun run = run_ride(ride_args("flat", "0 throttle 0.2 # gently\n", 1, {"--every", "32", "--bikes", "3"}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.rows.size(), 15u); // t = 0, 0.25 ... 1 for three bikes
    // Rows are grouped by time with the bikes in order, so the last of the 15 is bike 2 at the
    // final tick.
    EXPECT_EQ(run.rows[14].bike, 2);
    EXPECT_DOUBLE_EQ(run.rows[14].t, 1);
    // Side by side on flat ground, 5 ft apart.
    EXPECT_NEAR(run.rows[1].x - run.rows[0].x, 5, 0.01);
    size_t last = run.err.rfind("ticks=");
    ASSERT_NE(last, std::string::npos);
    int ticks;
    double wall, rate;
    EXPECT_EQ(sscanf(run.err.c_str() + last, "ticks=%d wall=%lf ticks_per_s=%lf", &ticks, &wall, &rate), 3);
    // One second is 128 ticks however many bikes ride; they are not counted per bike.
    EXPECT_EQ(ticks, 128);
}

// The build tree keeps each track's learned lines in a directory named after
// the track: run from there, the name still means the game's track.
TEST(RideTool, ADirectoryWithoutHeightsIsNotTakenForTheTrack)
{
    if (!default_track_present())
        GTEST_SKIP() << "the generated game data has no default track";
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Used only to get a path in the temporary directory; the file it makes must go before a
    // directory can take its name.
    std::string dir = write_temp_file("lines_only", "");
    unlink(dir.c_str());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // Left empty, so the working directory holds the track's name but no heights.
    ASSERT_EQ(mkdir((dir + "/" + default_track).c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    RideRun run = run_ride(ride_args(default_track, "0 throttle 0\n", 0.25));
    // Goes back before the directories are removed, the inner one first because rmdir takes only
    // empty ones.
    EXPECT_EQ(chdir(here), 0);
    rmdir((dir + "/" + default_track).c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(run.rows.empty());
}
