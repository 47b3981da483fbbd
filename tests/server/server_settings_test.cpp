// The server's settings file and its command line over it.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "server/server_settings.h"
#include "server/server_setup.h"

// Feeds settings text to the server's parsers and compares the resulting ServerConfig and error
// texts with expected values. Text goes through apply_server_settings, which fills the config and
// adds one message per refused line to a list, so a bad line does not stop the ones after it.
// parse_server_arguments reads such a file when given --config and lets the other options override
// it, returning false with an error text when it must give up. race_rule_commands goes the other
// way and turns the race rules in a config into command texts.
TEST(ServerSettings, GoodLinesSetTheirOptions)
{
    ServerConfig c;
    std::vector<std::string> problems;
    // Besides plain pairs, the text has a comment, an empty line, a \r\n ending, spaces around "="
    // and a last line without a newline.
    apply_server_settings("# a club night\n"
                          "\n"
                          "track=tarvisko\r\n"
                          "laps = 5\n"
                          "max-riders=40\n"
                          "erode=1\n"
                          "warmup=20.5\n"
                          "motd=Welcome to the club night, be nice\n"
                          "sendfile=accept\n"
                          "password=a=b\n"
                          "port=19900",
                          &c, &problems);
    // The streamed problems[0] is evaluated only when the check fails, so an empty list is never
    // indexed.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(c.track, "tarvisko");
    EXPECT_EQ(c.laps, 5);
    EXPECT_EQ(c.max_riders, 40);
    // The switch value 1 is stored as 1024, not as 1.
    EXPECT_EQ(c.erode, 1024);
    EXPECT_DOUBLE_EQ(c.warmup, 20.5);
    EXPECT_EQ(c.motd, "Welcome to the club night, be nice");
    EXPECT_TRUE(c.accept_files);
    EXPECT_EQ(c.password, "a=b"); // only the first "=" splits
    EXPECT_EQ(c.port, 19900);
}

TEST(ServerSettings, BadLinesAreNamedAndSkipped)
{
    struct Case {
        const char *line;
        const char *problem;
    };
    // A list is refused as a whole: "128 -1" starts with a good number, yet the message quotes
    // both.
    const Case cases[] = {
        {"laps", "not a key=value line"},
        {"colour=red", "Unknown setting colour"},
        {"laps=many", "Bad value for laps: many"},
        {"max-riders=161", "Bad value for max-riders: 161"},
        {"port=0", "Bad value for port: 0"},
        {"sendfile=maybe", "Bad value for sendfile: maybe"},
        {"timeout=0.5", "Bad value for timeout: 0.5"},
        {"knockout=128 -1", "Bad value for knockout: 128 -1"},
        {"knockout=460801", "Bad value for knockout: 460801"},
        {"knockout=1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
         "Bad value for knockout: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"},
        {"off-course-scale=-2", "Bad value for off-course-scale: -2"},
        {"no-arcade=perhaps", "Bad value for no-arcade: perhaps"},
    };
    for (const Case &k : cases) {
        ServerConfig c;
        std::vector<std::string> problems;
        apply_server_settings(std::string("pause=7\n") + k.line + "\nlaps=4\n", &c, &problems);
        ASSERT_EQ(problems.size(), 1u) << k.line;
        EXPECT_EQ(problems[0], std::string("line 2: ") + k.problem);
        EXPECT_EQ(c.laps, 4) << "the lines after a bad one still count";
        EXPECT_DOUBLE_EQ(c.pause, 7);
        EXPECT_EQ(c.max_riders, 40);
        EXPECT_EQ(c.port, default_port);
        EXPECT_DOUBLE_EQ(c.timeout, ServerConfig{}.timeout) << "a refused value is not kept: " << k.line;
    }
    ServerConfig c;
    std::vector<std::string> problems;
    // The line is 2005 characters long, and its message leaves out the text.
    apply_server_settings("motd=" + std::string(2000, 'x') + "\n", &c, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "line 1: line too long");
}

TEST(ServerSettings, TheCommandLineOverridesTheFile)
{
    // mkstemp writes the real name over the X's, so this must be a writable array.
    char path[] = "/tmp/trialto-settings-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text = "laps=5\nmotd=Hello riders\nsendfile=accept\nnonsense\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // --laps stands before --config and --sendfile after it; both must beat the file, so the order
    // of options does not matter.
    const char *argv[] = {"trialto-server", "--laps", "2", "--config", path, "--sendfile", "deny"};
    ServerConfig c;
    std::string error;
    // The file's "nonsense" line does not make the parse fail.
    EXPECT_TRUE(parse_server_arguments(7, argv, &c, &error)) << error;
    EXPECT_EQ(c.laps, 2);
    EXPECT_EQ(c.motd, "Hello riders");
    EXPECT_FALSE(c.accept_files);
    unlink(path);

    ServerConfig missing;
    // Starting at argv + 2, the "2" takes the program name's place and --config with its path
    // follows.
    EXPECT_FALSE(parse_server_arguments(3, argv + 2, &missing, &error)); // "--config" path is gone
    EXPECT_EQ(error, std::string("can't read settings file ") + path);
    const char *unknown[] = {"trialto-server", "--colour", "red"};
    EXPECT_FALSE(parse_server_arguments(3, unknown, &missing, &error));
    EXPECT_EQ(error, "unknown option '--colour'");
}

TEST(ServerSettings, RaceRulesBecomeTheServerCommandsRidersAreSent)
{
    ServerConfig c;
    std::vector<std::string> problems;
    EXPECT_TRUE(race_rule_commands(c).empty()) << "nothing is sent unless set";
    // The knockout list mixes a comma and spaces as separators; the command has single spaces.
    apply_server_settings("no-arcade=yes\noff-course-bias=12.5\noff-course-scale=2\nknockout=0, 256 1280\n", &c,
                          &problems);
    EXPECT_TRUE(problems.empty()) << problems[0];
    // Fractions come out with six decimals, 12.5 as 12.500000, and the comparison covers the order
    // of the commands too.
    std::vector<std::string> want = {"no_arcade", "off_course_bias 12.500000", "off_course_scale 2.000000",
                                     "knockout 0 256 1280"};
    EXPECT_EQ(race_rule_commands(c), want);
}
