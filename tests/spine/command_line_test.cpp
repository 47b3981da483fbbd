/*
 * Runs the command-line parser in process and checks the status, the error text and the values it
 * leaves behind. Cases go through parse, which starts from default settings, derives the engine
 * parameters from them, lets the options overwrite both and returns it all in one Parsed. Wrong
 * input is tabled in two parameterized suites that compare the whole error text, so an extra
 * message fails them just as a missing one does. The last test covers derive_engine_params by
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/command_line.h"
#include "core/settings.h"

namespace {
struct Parsed {
    int status;
    std::string errors;
    RunFlags flags;
    EngineParams engine;
    Settings settings;
};

// Takes the arguments by value because it puts the program name in front, in the place of argv[0].
Parsed parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "trialto");
    Parsed p;
    // Must come before parsing: options such as --lod-bias write into the derived parameters, and
    // deriving afterwards would overwrite them.
    derive_engine_params(p.settings, p.engine);
    p.status = parse_command_line((int)args.size(), args.data(), p.flags, p.engine, p.settings, p.errors);
    return p;
}

struct ErrorCase {
    std::vector<const char *> args;
    const char *message;
};

class CommandLineErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineErrors, ReportAndFail)
{
    Parsed p = parse(GetParam().args);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.errors, GetParam().message);
}

// --lod-bias2 is an unknown option, not --lod-bias with a 2 joined on, since a joined value needs
// the equals sign. In the last row the double dash turns -a and -b into file names, and two files
// are one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(ErrorCase{{"--lod-bias"}, "Bad arg for --lod-bias\n"},
                      ErrorCase{{"--fake-loss"}, "Bad arg for --fake-loss\n"},
                      ErrorCase{{"--fake-loss", "lots"}, "Bad arg for --fake-loss\n"},
                      ErrorCase{{"--erode=x"}, "Bad arg for --erode\n"},
                      ErrorCase{{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
                      ErrorCase{{"--lock-fps", "nan"}, "Bad arg for --lock-fps\n"},
                      ErrorCase{{"--frobnicate"}, "bad option '--frobnicate'\n"},
                      ErrorCase{{"-x"}, "bad option '-x'\n"},
                      ErrorCase{{"--lod-bias2"}, "bad option '--lod-bias2'\n"},
                      ErrorCase{{"a.qzdemo", "b.qzdemo"}, "Too many files!\n"},
                      ErrorCase{{"--", "-a", "-b"}, "Too many files!\n"}));

TEST(CommandLine, ValueJoinedOrSeparateIsTheSame)
{
    Parsed separate = parse({"--lod-bias", "2"});
    Parsed joined = parse({"--lod-bias=2"});
    EXPECT_EQ(separate.status, 0);
    EXPECT_EQ(joined.status, 0);
    EXPECT_DOUBLE_EQ(separate.engine.lod_bias, 2);
    EXPECT_DOUBLE_EQ(joined.engine.lod_bias, 2);
}

// The limits are in the option's own units, while some fields store another. --fake-lag 1500 is
// held at 1000 and stored as 1.0, and 250 becomes 0.25. --erode is stored times 1024, so 0.5 gives
// 512 and 1000, held at 100, gives 102400.
TEST(CommandLine, Clamps)
{
    EXPECT_EQ(parse({"--texture-detail", "9"}).engine.model_texture_skip, 4);
    EXPECT_EQ(parse({"--texture-detail", "-3"}).engine.model_texture_skip, 0);
    EXPECT_EQ(parse({"--ground-texture-detail=7"}).engine.ground_texture_skip, 4);
    EXPECT_EQ(parse({"--fake-loss", "250"}).flags.fake_loss, 100);
    EXPECT_EQ(parse({"--erode", "0.5"}).engine.erosion_strength, 512);
    EXPECT_EQ(parse({"--erode", "1000"}).engine.erosion_strength, 100 * 1024);
    EXPECT_DOUBLE_EQ(parse({"--fake-lag", "1500"}).flags.fake_lag, 1.0);
    EXPECT_DOUBLE_EQ(parse({"--fake-lag", "250"}).flags.fake_lag, 0.25);
    EXPECT_DOUBLE_EQ(parse({"--lod-scale", "0"}).engine.lod_scale, 1e-6);
    EXPECT_EQ(parse({"--roostfrequency", "5000"}).engine.roost_frequency, 1000);
}

// Out-of-range values never pass silently: clamped with a notice (the run goes
// on), or refused where no clamp makes sense (the run stops before a window).
struct RangeCase {
    std::vector<const char *> args;
    int status;
    const char *message;
};

class CommandLineRanges : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(CommandLineRanges, ClampedOrRefusedWithAMessage)
{
    Parsed p = parse(GetParam().args);
    EXPECT_EQ(p.status, GetParam().status);
    EXPECT_EQ(p.errors, GetParam().message);
}

// The limits themselves are allowed, so --erode 100 gives no message. The text shows option and
// value with a space between them even when they were joined by an equals sign, as in the
// --erode=-1 row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRanges,
    ::testing::Values(
        RangeCase{{"--erode", "500"}, 0, "--erode 500 is out of range (0 to 100): using 100\n"},
        RangeCase{{"--erode=-1"}, 0, "--erode -1 is out of range (0 to 100): using 0\n"},
        RangeCase{{"--erode", "100"}, 0, ""},
        RangeCase{{"--texture-detail", "9"}, 0, "--texture-detail 9 is out of range (0 to 4): using 4\n"},
        RangeCase{{"--fake-loss", "250"}, 0, "--fake-loss 250 is out of range (0 to 100): using 100\n"},
        RangeCase{{"--fake-lag", "1500"}, 0, "--fake-lag 1500 is out of range (0 to 1000): using 1000\n"},
        RangeCase{{"--lod-scale", "0"}, 0, "--lod-scale 0 is out of range (1e-06 to 1e+06): using 1e-06\n"},
        RangeCase{{"--roostfrequency", "5000"}, 0, "--roostfrequency 5000 is out of range (0 to 1000): using 1000\n"},
        RangeCase{{"--lock-fps", "0"}, 1, "--lock-fps 0 is out of range (1 to 1000)\n"},
        RangeCase{{"--lock-fps", "-5"}, 1, "--lock-fps -5 is out of range (1 to 1000)\n"},
        RangeCase{{"--lock-fps", "60"}, 0, ""},
        RangeCase{{"--width", "0"}, 1, "--width 0 is out of range (200 to 16384)\n"},
        RangeCase{{"--height=-480"}, 1, "--height -480 is out of range (200 to 16384)\n"},
        RangeCase{{"--width", "99999"}, 1, "--width 99999 is out of range (200 to 16384)\n"}));

TEST(CommandLine, RefusedSizesLeaveTheConfiguredOnes)
{
    Parsed p = parse({"--width", "0"});
    // Compared with a fresh Settings, so the check holds whatever the default width is.
    EXPECT_EQ(p.settings.xres, Settings{}.xres); // the config never gets xres=0
    EXPECT_DOUBLE_EQ(parse({"--lock-fps", "60"}).flags.lock_fps, 60);
}

TEST(CommandLine, AfterDoubleDashAMinusArgumentIsTheDemo)
{
    Parsed p = parse({"--", "-weird.qzdemo"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.flags.demo_file, "-weird.qzdemo");
}

// Text in errors does not by itself mean failure: this option leaves its notice there, but the
// status stays 0 and parsing goes on, so the --warp after it still takes effect.
TEST(CommandLine, BikesIsANoticeNotAnError)
{
    Parsed p = parse({"--bikes", "8", "--warp"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.errors, "--bikes doesn't do anything anymore\n");
    EXPECT_TRUE(p.flags.warp);
}

// A numeric option at the end of the line without its value fails with "Bad arg"; a text option in
// the same place leaves its field empty and the run goes on.
TEST(CommandLine, TextOptionWithoutValueIsNotGiven)
{
    Parsed p = parse({"--track"});
    EXPECT_EQ(p.status, 0);
    EXPECT_TRUE(p.flags.start_track.empty());
}

// Just the leading "trialto:" is removed; the colon before the port stays.
TEST(CommandLine, ConnectStripsSchemeAndFillsHistory)
{
    Parsed p = parse({"--connect", "trialto:race.example.net:5000"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.settings.server_name.value, "race.example.net:5000");
    EXPECT_EQ(p.settings.server_name_hist[0], "race.example.net:5000");

    Settings s;
    s.server_name_hist[0] = "a";
    s.server_name_hist[1] = "b";
    push_server_history(s, "a");
    EXPECT_EQ(s.server_name_hist[1], "b"); // already first: unchanged
    // A new name pushes the others down one place: a, b becomes c, a, b.
    push_server_history(s, "c");
    EXPECT_EQ(s.server_name_hist[0], "c");
    EXPECT_EQ(s.server_name_hist[1], "a");
    EXPECT_EQ(s.server_name_hist[2], "b");
}

TEST(CommandLine, ChaseCenterAndSettingsOptions)
{
    Parsed p = parse({"--chase-center=1,2.5,-3", "--width", "800", "--height=600", "--draw-fps", "1", "--zdepth",
                      "24", "--rotate-lineup", "3", "--password", "pw", "--record-audio", "out.raw"});
    EXPECT_EQ(p.status, 0);
    EXPECT_FLOAT_EQ(p.flags.chase_center[1], 2.5f);
    EXPECT_FLOAT_EQ(p.flags.chase_center[2], -3.0f);
    EXPECT_EQ(p.settings.xres, 800);
    EXPECT_EQ(p.settings.yres, 600);
    EXPECT_EQ(p.settings.draw_fps, 1);
    EXPECT_EQ(p.flags.depth_bits, 24);
    EXPECT_EQ(p.flags.rotate_lineup, 3);
    EXPECT_EQ(p.flags.password, "pw");
    EXPECT_EQ(p.flags.record_audio, "out.raw");
}

// Options apply from left to right, so --nolearn after --learn wins.
TEST(CommandLine, FlagsAndDebugLevels)
{
    Parsed p = parse({"--nosound", "--super-debug", "--editor", "--hidden-hud", "--learn", "--nolearn"});
    EXPECT_EQ(p.status, 0);
    EXPECT_TRUE(p.flags.no_sound);
    EXPECT_EQ(p.flags.debug, 2);
    EXPECT_TRUE(p.flags.editor);
    EXPECT_TRUE(p.flags.hidden_hud);
    EXPECT_FALSE(p.flags.learn);
}

// The count includes the program name, so 2 means the option stands alone.
TEST(CommandLine, OpenHomeAlone)
{
    const char *alone[] = {"trialto", "--open-home"};
    const char *with_more[] = {"trialto", "--open-home", "--warp"};
    EXPECT_TRUE(only_open_home(2, alone));
    EXPECT_FALSE(only_open_home(3, with_more));
    EXPECT_EQ(parse({"--warp", "--open-home"}).status, 0); // accepted anywhere
}

TEST(DerivedSettings, FromTheConfigValues)
{
    Settings s;
    EngineParams e;
    derive_engine_params(s, e);
    EXPECT_DOUBLE_EQ(e.terrain_detail, 0.125 / 70);
    EXPECT_EQ(e.ground_texture_skip, 1);
    EXPECT_EQ(e.ground_texture_tile, 64); // "64x64" is entry 1
    EXPECT_DOUBLE_EQ(e.lod_scale, 1);
    EXPECT_DOUBLE_EQ(e.lod_bias, 0);
    EXPECT_EQ(e.roost_frequency, 1000);

    // The same s and e are used again, so each call has to replace what the one before derived:
    // with model_detail at 0, lod_scale goes from 1 to 8 and lod_bias from 0 to 50.
    s.model_detail.value = 0;
    derive_engine_params(s, e);
    EXPECT_DOUBLE_EQ(e.lod_scale, 8);
    EXPECT_DOUBLE_EQ(e.lod_bias, 50);

    s.ground_detail.value = 0; // never an infinite detail factor
    derive_engine_params(s, e);
    // The result for a detail of 0 is the same as dividing by 1.
    EXPECT_DOUBLE_EQ(e.terrain_detail, 0.125);
}
} // namespace
