/*
 * Covers the log, the option text, the choice of display modes and the clock. The log tests steer
 * the output through environment variables and read the file back with LogCapture; reset_log makes
 * a changed variable take effect. The option text is shared by the whole process, so tests that
 * set it clear it at the end. The display mode tests work on constructed lists and need no screen.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "platform/options.h"
#include "platform/window.h"

TEST(LogStamp, HoursMinutesSecondsHundredths)
{
    struct Case {
        int64_t ms;
        const char *text;
    };
    // 3723450 ms is 1 h, 2 min and 3.45 s. Hundredths are cut, not rounded, so 3723459 also shows
    // .45, and hours run on past 24.
    const Case cases[] = {
        {0, "[0:00:00.00] "},     {3723450, "[1:02:03.45] "},           {3723459, "[1:02:03.45] "},
        {59999, "[0:00:59.99] "}, {100LL * 3600000, "[100:00:00.00] "},
    };
    for (const Case &c : cases) {
        char buffer[64];
        format_log_stamp(buffer, sizeof buffer, c.ms);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(LogTarget, FileAndModeRules)
{
    struct Case {
        const char *first, *env, *flags;
        const char *name, *mode;
        bool directive;
    };
    // A name in the environment beats the one in the first log line, and the flags beat the mode
    // given by the angle brackets. ">>" appends; ">" or no bracket overwrites. The directive flag
    // tells whether the first line was a setting rather than text, even when the environment
    // supplied the name.
    const Case cases[] = {
        {"HOLM_LOGFILE=/h/lastlog.txt", nullptr, nullptr, "/h/lastlog.txt", "w", true},
        {"HOLM_LOGFILE=>>/h/lastlog.txt", nullptr, nullptr, "/h/lastlog.txt", "a", true},
        {"HOLM_LOGFILE=>/h/lastlog.txt", nullptr, nullptr, "/h/lastlog.txt", "w", true},
        {"HOLM_LOGFILE=/h/lastlog.txt", ">>/tmp/x.log", nullptr, "/tmp/x.log", "a", true},
        {"HOLM_LOGFILE=/h/lastlog.txt", ">>/tmp/x.log", "w", "/tmp/x.log", "w", true},
        {"hello\n", ">/tmp/y.log", nullptr, "/tmp/y.log", "w", false},
        {"hello\n", nullptr, "a", "", "a", false},
    };
    for (const Case &c : cases) {
        LogTarget t = choose_log_target(c.first, c.env, c.flags);
        EXPECT_EQ(t.name, c.name) << c.first;
        EXPECT_EQ(t.mode, c.mode) << c.first;
        EXPECT_EQ(t.directive, c.directive);
    }
}

TEST(Log, AppendsWithDoubleAngleAndOverwritesWithFlags)
{
    LogCapture capture;
    {
        FILE *f = fopen(capture.path.c_str(), "w");
        fputs("old line\n", f);
        fclose(f);
    }
    // LogCapture has already set the plain path, so the variable is replaced and the log reset
    // before anything is printed.
    setenv("HOLM_LOGFILE", (">>" + capture.path).c_str(), 1);
    reset_log();
    // The path in this line cannot be opened, so the test fails if it wins over the environment.
    log_printf("HOLM_LOGFILE=/nonexistent/dir/lastlog.txt");
    log_printf("first %d\n", 1);
    std::string text = capture.text();
    EXPECT_EQ(text.rfind("old line\n", 0), 0u);
    EXPECT_NE(text.find("] Logfile \"" + capture.path + "\" opened\n"), std::string::npos);
    EXPECT_NE(text.find("] HOLM 0.31\n"), std::string::npos);
    EXPECT_NE(text.find("] first 1\n"), std::string::npos);
    // A directive in the first line is used up and not written to the log.
    EXPECT_EQ(text.find("HOLM_LOGFILE="), std::string::npos);

    // The variable still holds ">>", but the flag wins: reopening empties the file, and both the
    // old line and "first 1" are gone.
    setenv("HOLM_LOGFILE_FLAGS", "w", 1);
    reset_log();
    log_printf("second\n");
    unsetenv("HOLM_LOGFILE_FLAGS");
    text = capture.text();
    EXPECT_EQ(text.find("old line"), std::string::npos);
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("] second\n"), std::string::npos);
    // Every line starts with a stamp.
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        EXPECT_EQ(text[at], '[');
}

TEST(Log, ErrorsAndPartialLines)
{
    LogCapture capture;
    log_error("Can't create window!\n");
    log_printf("part one, ");
    log_printf("part two\n");
    log_printf(nullptr);
    std::string text = capture.text();
    // The closing bracket pattern shows that the next line begins with its own stamp. The two
    // partial prints share one stamp, because the first did not end its line.
    EXPECT_NE(text.find("] Error: Can't create window!\n["), std::string::npos);
    EXPECT_NE(text.find("] part one, part two\n"), std::string::npos);
}

TEST(Options, ParsesFlagsAndNumbers)
{
    LogCapture capture;
    set_option_text("[threaded:maybe][sound-rate:44100][dinput:off][waveout:yes][sound-mixahead:][x:on");
    // Asking with both defaults shows that "maybe" is not read as either value: the caller's
    // default comes back, and the log names the option.
    EXPECT_EQ(option_flag("threaded", 0), 0);
    EXPECT_EQ(option_flag("threaded", 1), 1);
    EXPECT_EQ(option_int("sound-rate", 22050), 44100);
    EXPECT_EQ(option_flag("dinput", 1), 0);
    EXPECT_EQ(option_flag("waveout", 0), 1);
    EXPECT_EQ(option_int("sound-mixahead", 125), 125);
    EXPECT_EQ(option_flag("x", 0), 0); // no closing bracket
    EXPECT_EQ(option_int("absent", 7), 7);
    EXPECT_EQ(option_flag(nullptr, 1), 1);
    std::string text = capture.text();
    EXPECT_NE(text.find("] unrecognized setting for threaded\n"), std::string::npos);
    EXPECT_NE(text.find("] unrecognized setting for sound-mixahead\n"), std::string::npos);
    EXPECT_EQ(text.find("sound-rate"), std::string::npos);
    set_option_text(nullptr);
}

TEST(Options, NamesAreCutAtSixtyCharacters)
{
    // The text holds 60 letters and the lookup asks for 70; they match only because the requested
    // name is cut to 60.
    std::string long_name(70, 'n');
    set_option_text(("[" + long_name.substr(0, 60) + ":17]").c_str());
    EXPECT_EQ(option_int(long_name.c_str(), 0), 17);
    set_option_text(nullptr);
}

TEST(DisplayModes, FullScreenTakesTheLeastExcess)
{
    // The entry of zeros ends the list. For 1000x700, 1024x768 is over by 24 and 68 and 1280x720
    // by 280 and 20, so the former wins. When no listed mode is large enough, or the width is 0,
    // the desktop mode is returned, even if it is narrower than asked.
    const DisplayMode modes[] = {{1280, 720, 32}, {1024, 768, 32}, {800, 600, 32}, {0, 0, 0}};
    const DisplayMode desktop = {1920, 1080, 32};
    struct Case {
        int w, h, want_w, want_h;
    };
    const Case cases[] = {
        {1000, 700, 1024, 768},  {1280, 700, 1280, 720}, {800, 600, 800, 600},
        {2000, 700, 1920, 1080}, {0, 700, 1920, 1080},
    };
    for (const Case &c : cases) {
        DisplayMode m = choose_mode(modes, c.w, c.h, desktop);
        EXPECT_EQ(m.width, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(m.height, c.want_h);
    }
    // Equal excess: the first listed wins.
    const DisplayMode tie[] = {{1100, 700, 32}, {1000, 800, 32}, {0, 0, 0}};
    EXPECT_EQ(choose_mode(tie, 1000, 700, desktop).width, 1100);
}

TEST(DisplayModes, ListStartsWithTheDesktopAndSkipsDuplicates)
{
    LogCapture capture;
    const RawMode desktop = {1920, 1080, 24, 60};
    // The list keeps no refresh rate, so 1280x720 at 60 Hz repeats the entry found at 75 Hz. The
    // 4-bit mode is ignored. Two modes and the closing zero entry make 3.
    const RawMode modes[] = {{1920, 1080, 24, 60}, {1280, 720, 24, 75}, {1280, 720, 24, 60}, {640, 480, 4, 60}};
    std::vector<DisplayMode> list = build_mode_list(&desktop, modes, 4);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].width, 1920);
    EXPECT_EQ(list[1].width, 1280);
    EXPECT_EQ(list[2].width, 0);
    std::string text = capture.text();
    EXPECT_NE(text.find("Registry mode is 1920x1080x24@60hz\n"), std::string::npos);
    EXPECT_NE(text.find("Found mode 1280x720x24@75hz\n"), std::string::npos);
    EXPECT_EQ(text.find("Found mode 1280x720x24@60hz"), std::string::npos);
    EXPECT_NE(text.find("Found mode 640x480x4@60hz (ignored)\n"), std::string::npos);
    // Without any modes the closing entry is still there.
    EXPECT_EQ(build_mode_list(nullptr, nullptr, 0).size(), 1u);
}

TEST(Clock, SleepReturnsNoEarlier)
{
    PlatformTime a = get_time();
    sleep_for(0, 3500);
    PlatformTime b = get_time();
    // The clock counts whole milliseconds, so a sleep of 3500 microseconds may show as only 3000.
    EXPECT_GE(to_microseconds(b.seconds, b.microseconds) - to_microseconds(a.seconds, a.microseconds), 3000);
    // A negative time must return rather than wait.
    sleep_for(-1, 0);
    EXPECT_EQ(a.microseconds % 1000, 0);
}
