// trialto-race on the generated tracks, run as the program it is: its own
// process, options and output.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// status is the exit code, or -1 when the command did not exit normally.
struct Outcome {
    int status;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the "\r\n" line ends that the results helpers look for.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RaceRunner : ::testing::Test {
    fs::path home;

    void SetUp() override
    {
        // A skip here leaves home empty. TearDown still runs after it, and remove_all on an empty
        // path removes nothing.
        if (!fs::exists(fs::path(TRIALTO_BINARY_DIR) / "zzzz.saf"))
            GTEST_SKIP() << "build the game_data target first";
        // The process id keeps test programs running at the same time out of each other's
        // directories.
        home = fs::temp_directory_path() / ("trialto_race_" + std::to_string(getpid()));
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }

    // The shell splits args into words, so a caller must quote a path itself. Each call overwrites
    // the same two output files, but their text is copied into the Outcome first, so the results
    // of several runs can be compared.
    Outcome run(const std::string &args)
    {
        fs::path out = home / "out.txt", err = home / "err.txt";
        std::string cmd = "env -u HOLM_LOGFILE QZ_HOME='" TRIALTO_BINARY_DIR "' XDG_DATA_HOME='" + home.string() +
                          "' '" TRIALTO_BINARY_DIR "/trialto-race' " + args + " >'" + out.string() + "' 2>'" +
                          err.string() + "'";
        // system returns a wait status rather than the exit code: an exit with 2 arrives as 512 on
        // Linux and WEXITSTATUS turns it back into 2.
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }
};

// The results without the date on the first line.
std::string without_date(const std::string &results)
{
    size_t end = results.find("\r\n");
    // The kept part begins with the "\r\n" itself. Text without a line end comes back whole.
    return end == std::string::npos ? results : results.substr(end);
}

// The numbers of the riders in the results' rows: the lines between the
// column heads and the first empty line.
std::set<std::string> finished_numbers(const std::string &results)
{
    std::set<std::string> numbers;
    std::istringstream in(results);
    std::string line;
    std::getline(in, line); // Time=...
    std::getline(in, line); // heads
    // getline removes only the "\n", so an empty line of the results reads as "\r".
    while (std::getline(in, line) && line != "\r") {
        std::istringstream row(line);
        std::string number;
        row >> number;
        // A number listed twice counts once, which leaves the sum of finishers and given up short
        // of the number of robots.
        numbers.insert(number);
    }
    return numbers;
}

// Takes the numbers from the rest of the "Did not finish:" line; without that line nobody gave up
// and the set is empty.
std::set<std::string> given_up_numbers(const std::string &err)
{
    std::set<std::string> numbers;
    size_t at = err.find("Did not finish:");
    if (at == std::string::npos)
        return numbers;
    // 15 is the length of "Did not finish:". For "Did not finish: 7 12\n" at 0 the line end is at
    // 20, so 20 - 0 - 15 = 5 characters are taken, " 7 12". If the line end is missing, the count
    // is huge and substr stops at the end of the text.
    std::istringstream in(err.substr(at + 15, err.find('\n', at) - at - 15));
    std::string n;
    while (in >> n)
        numbers.insert(n);
    return numbers;
}
} // namespace

// One case per track, so that the long races run side by side.
struct RaceRunnerOnTrack : RaceRunner, ::testing::WithParamInterface<const char *> {
};

TEST_P(RaceRunnerOnTrack, TwoLapsOfEightRobotsAccountForEveryRobot)
{
    const char *track = GetParam();
    Outcome r = run(std::string("--track ") + track + " --laps 2 --robots 8 --skill expert --seed 3");
    ASSERT_EQ(r.status, 0) << track << ": " << r.err;
    // rfind from position 0 can match only at the start, so this checks a prefix; the date after
    // it is left open.
    EXPECT_EQ(r.out.rfind(std::string("Time=0.00|Laps=2|Track=") + track + "|Date=", 0), 0u) << r.out;
    std::set<std::string> finished = finished_numbers(r.out), out = given_up_numbers(r.err);
    EXPECT_GE(finished.size(), 1u) << track << ": nobody finished\n" << r.err;
    // Robots wear the roster's plate numbers: every one of the eight is
    // either among the finishers or given up on, and none is both.
    for (const std::string &number : finished)
        EXPECT_FALSE(out.count(number)) << track << ": robot " << number << " twice";
    EXPECT_EQ(finished.size() + out.size(), 8u) << track << ": a robot is missing\n" << r.out << r.err;
}

// The track name becomes the last part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryTrack, RaceRunnerOnTrack, ::testing::Values("zaroviruru", "tarvisko"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_F(RaceRunner, TheSameSeedGivesTheSameResults)
{
    const char *args = "--track zaroviruru --laps 1 --robots 4 --skill novice --seed 11";
    Outcome a = run(args), b = run(args);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(without_date(a.out), without_date(b.out));
    Outcome other = run("--track zaroviruru --laps 1 --robots 4 --skill novice --seed 12");
    EXPECT_NE(without_date(a.out), without_date(other.out)) << "the seed changes nothing";
}

TEST_F(RaceRunner, LearningSavesLinesAndTheDemoIsWritten)
{
    fs::path demo = home / "race.qzdemo";
    // Options are given both as --name=value and as --name value, so both spellings are covered.
    // The demo path is quoted for the shell.
    Outcome r =
        run("--track=tarvisko --laps=1 --robots=2 --skill=amateur --learn --erode 1 --demo '" + demo.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The runner's XDG_DATA_HOME is home, so the learned lines land below it, by track and skill.
    std::string lines = read_file(home / "Trialto" / "tarvisko" / "lines_amateur");
    EXPECT_FALSE(lines.empty()) << "no lines saved";
    EXPECT_EQ(read_file(demo).rfind("QZ06 2 ", 0), 0u) << "no demo of the two riders";
}

TEST_F(RaceRunner, BadOptionsAreRefusedWithAMessage)
{
    // Starts with a space and leaves out --track, so that a row can put it after its own track and
    // add one faulty option. In the "--skill pro" row the option appears twice, and the second
    // value must still be checked.
    const std::string good = " --laps 1 --robots 2 --skill novice";
    struct {
        std::string args;
        const char *message;
        int status; // 2: the command line is refused; 1: the race cannot be set up
    } cases[] = {
        {"", "trialto-race: --track, --laps, --robots and --skill are needed\n", 2},
        {"--track zaroviruru --laps 1 --robots 2", "are needed", 2},
        {"--track zaroviruru --laps 0 --robots 2 --skill novice", "bad value '0' for --laps", 2},
        {"--track zaroviruru --laps 1 --robots 41 --skill novice", "bad value '41' for --robots", 2},
        {"--track zaroviruru --laps 1 --robots two --skill novice", "bad value 'two' for --robots", 2},
        {"--track zaroviruru" + good + " --skill pro", "bad value 'pro' for --skill", 2},
        {"--track zaroviruru" + good + " --seed -1", "bad value '-1' for --seed", 2},
        {"--track zaroviruru" + good + " --erode 101", "bad value '101' for --erode", 2},
        {"--track zaroviruru" + good + " --fast", "trialto-race: unknown option '--fast'\n", 2},
        {"--track zaroviruru" + good + " --seed", "trialto-race: missing value for --seed\n", 2},
        {"--track nowhere" + good, "No track 'nowhere' in the game data", 1},
    };
    for (auto &c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        if (c.status == 2) {
            // The first line end must be the last character, so the message is exactly one line.
            // Empty output would also pass, as npos equals 0 - 1, but the message check above
            // fails on it.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << ": more than one line: " << r.err;
        }
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    Outcome help = run("--help"); // asked for, the usage is the answer, not an error
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: trialto-race", 0), 0u) << help.out;
}
