/*
 * Checks the message list, the status line, string interning and the allocation tracker. These
 * keep process-wide state, so the fixtures and the status cases reset what they use first. The
 * status cases also replace the clock and the drawing seam with lambdas over local variables, so
 * time moves only when the case changes now. Log text is read back from a file named in the
 * environment before main starts, while tracker reports are captured from standard error.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/alloc.h"
#include "core/app.h"
#include "core/messages.h"
#include "core/settings.h"

namespace
{
// The log of this test process goes to a file we can read back; one per
// process, since ctest runs the cases of this binary side by side.
const std::string log_path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/trialto_spine_test." +
                             std::to_string(getpid()) + ".log";
// Set while globals are initialized, so the variable is in place before a test logs its first
// line. log_path must stay above: it is read here, and, being built first, it still exists when
// remove_log deletes the file.
const int log_set = setenv("HOLM_LOGFILE", (">" + log_path).c_str(), 1);
struct RemoveLog {
    ~RemoveLog() { std::remove(log_path.c_str()); }
} remove_log;

std::string read_log()
{
    std::ifstream in(log_path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Messages : ::testing::Test {
    void SetUp() override
    {
        app = App{};
        clear_messages();
        settings.message_lines = 5;
    }
};

TEST_F(Messages, LongMessageIsCutTo255Characters)
{
    std::string text(300, 'm');
    show_message("%s", text.c_str());
    EXPECT_EQ(strlen(message_line(0)), 255u);
}

TEST_F(Messages, RingWrapsAfterAThousandLines)
{
    for (int i = 0; i < 1001; i++)
        show_message("line %d", i);
    EXPECT_STREQ(messages.lines[0], "line 1000");
    EXPECT_STREQ(messages.lines[1], "line 1");
    EXPECT_STREQ(message_line(0), "line 1000");
    EXPECT_STREQ(message_line(1), "line 999");
}

TEST_F(Messages, BurstStaysTwoSecondsThenOneGoesEveryFive)
{
    for (int i = 0; i < 7; i++)
        show_message("hello %d", i);
    EXPECT_EQ(messages.visible, 5);
    struct Step {
        double clock;
        int visible;
    } steps[] = {{1.9, 5}, {2.01, 4}, {6.9, 4}, {7.02, 3}, {12.03, 2}, {17.04, 1}, {22.05, 0}, {40, 0}};
    for (auto s : steps) {
        expire_messages(s.clock);
        EXPECT_EQ(messages.visible, s.visible) << s.clock;
    }
}

TEST_F(Messages, LoggedWithTerminalResetOnlyWhenColoured)
{
    show_message("plain line\n");
    show_message("\x1b[31mred line");
    std::string log = read_log();
    EXPECT_NE(log.find("plain line\n"), std::string::npos);
    EXPECT_EQ(log.find("plain line\n\x1b[0m"), std::string::npos);
    EXPECT_NE(log.find("\x1b[31mred line\x1b[0m\n"), std::string::npos);
}

// Eight times a second is once per 0.125 s: the call 0.1 s after the last drawing draws nothing
// and adds no dot, the one at 0.3 s does both.
TEST(Status, ProgressRedrawsAtMostEightTimesASecond)
{
    double now = 10;
    app = App{};
    app.host.now = [&] { return now; };
    std::vector<std::string> drawn;
    seams = Seams{};
    seams.draw_status = [&](const char *text) {
        drawn.push_back(text);
        return true;
    };
    show_status_logged("Loading");
    show_progress("Loading");
    now += 0.1;
    show_progress("Loading"); // too soon
    now += 0.2;
    show_progress("Loading");
    show_done("Loading");
    EXPECT_EQ(drawn, (std::vector<std::string>{"Loading", "Loading", "Loading.", "Loading...done"}));
}

// The gaps are 0.5, 3 and 1 s; "second" was on screen during the longest.
TEST(Status, LongestGapRemembersTheTextShownDuringIt)
{
    double now = 0;
    app = App{};
    app.host.now = [&] { return now; };
    seams = Seams{};
    seams.draw_status = [](const char *) { return true; };
    reset_status_gap();
    show_status("first");
    now += 0.5;
    show_status("second");
    now += 3;
    show_status("third");
    now += 1;
    show_status("fourth");
    std::string text;
    EXPECT_DOUBLE_EQ(status_gap(&text), 3);
    EXPECT_EQ(text, "second");
}

TEST(Status, HiddenWindowMeasuresNothing)
{
    double now = 0;
    app = App{};
    app.host.now = [&] { return now; };
    seams = Seams{};
    seams.draw_status = [](const char *) { return false; };
    reset_status_gap();
    // The 100 s would be the longest gap if a drawing that returned false still counted.
    now = 100;
    show_status("hidden");
    EXPECT_DOUBLE_EQ(status_gap(nullptr), 0);
}

TEST(Intern, SameTextSamePointer)
{
    char a[] = "throttle";
    char b[] = "throttle";
    EXPECT_EQ(intern(a), intern(b));
    EXPECT_NE(intern(a), (const char *)a);
    EXPECT_NE(intern("clutch"), intern("throttle"));
    for (int i = 0; i < 100; i++) // grows past its first capacity
        intern(std::to_string(i).c_str());
    EXPECT_STREQ(intern("42"), "42");
}

struct Tracker : ::testing::Test {
    void TearDown() override
    {
        // The variable changes before the reset, here as in track, so that the tracker starts over
        // under the new setting.
        unsetenv("QZ_CHECK_ALLOC");
        reset_allocation_tracker();
    }
    void track(const char *value)
    {
        if (value)
            setenv("QZ_CHECK_ALLOC", value, 1);
        else
            unsetenv("QZ_CHECK_ALLOC");
        reset_allocation_tracker();
    }
};

TEST_F(Tracker, CleanRunReportsNothing)
{
    track("1");
    void *a = allocate(10);
    void *b = allocate_zeroed(4, 8);
    // The block may move, so the tracker has to swap the old pointer for the new one, or the
    // release below would not find it.
    b = reallocate(b, 100);
    release(a);
    release(b);
    testing::internal::CaptureStderr();
    allocation_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Tracker, ReportListsLiveBlocksOldestFirst)
{
    track("1");
    void *a = allocate(10);
    void *b = allocate(20);
    testing::internal::CaptureStderr();
    allocation_report();
    std::string report = testing::internal::GetCapturedStderr();
    char expected[64];
    snprintf(expected, sizeof expected, "%p:0\n%p:1\n", a, b);
    EXPECT_EQ(report, expected);
    release(a);
    release(b);
}

// The second release has to stop at the tracker, since freeing a block twice is undefined
// behaviour.
TEST_F(Tracker, DoubleReleaseIsReportedOnceAndSkipped)
{
    track("1");
    void *a = allocate(16);
    release(a);
    testing::internal::CaptureStderr();
    release(a);
    std::string err = testing::internal::GetCapturedStderr();
    char expected[64];
    snprintf(expected, sizeof expected, "Allocation not found for %p!\n", a);
    EXPECT_EQ(err, expected);
}

TEST_F(Tracker, OffWhenUnsetOrZero)
{
    // The cast gives both entries one type, which the braced list needs. The block is still live
    // at the report, so a working tracker would list it.
    for (const char *value : {(const char *)nullptr, "0"}) {
        track(value);
        void *a = allocate(8);
        testing::internal::CaptureStderr();
        allocation_report();
        release(a);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}
} // namespace
