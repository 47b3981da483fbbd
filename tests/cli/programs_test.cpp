// The five programs' command lines, run as a user runs them: --help and
// --version answer at once, a bad command line is refused in one line on
// standard error. None of it needs the game data, a display or the network,
// and none of it leaves anything in the home directory.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// status is the exit code of the command, or -1 when it did not end by exiting; out and err hold
// the whole of the two output streams.
struct Outcome {
    int status;
    std::string out, err;
};

// Reads in binary mode, so the exact comparisons see the bytes the program wrote. A file that
// can't be opened gives an empty string, just as an empty file does.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Wraps a word for the POSIX shell. Nothing is special between single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One command line that must be refused, as separate arguments without the program name. The bot's
// cases need at least one argument, since the test looks at args[0].
struct BadLine {
    std::vector<std::string> args;
    std::string message; // the whole of standard error (trialto: a line in it)
};

// What the tests expect of one program. The name is also the file name in the build directory and
// the first word of its version line, so it must match all of these.
struct Program {
    std::string name;
    // Compared as a whole with the names in the help, so an option added to or dropped from a
    // program has to change here too. The order here does not matter.
    std::set<std::string> options; // every option besides --help and --version
    std::vector<BadLine> bad;
    // Read by the test of the four tools; the tests for missing values and for the game spell out
    // 2 and 1 themselves.
    int refused_status;
};

// The table is built on the first call and then shared by all tests, so callers copy what they
// want to change. The game has to stay the first entry, because its own test takes programs()[0].
const std::vector<Program> &programs()
{
    static const std::vector<Program> all = {
        {"trialto",
         {"--open-home",
          "--fugly",
          "--nosound",
          "--novertexarrays",
          "--learn",
          "--nolearn",
          "--nommx",
          "--debug",
          "--super-debug",
          "--practice",
          "--warp",
          "--texture-detail",
          "--ground-texture-detail",
          "--roostfrequency",
          "--erode",
          "--detail",
          "--max-detail-distance",
          "--lod-scale",
          "--lod-bias",
          "--lock-fps",
          "--fake-lag",
          "--fake-loss",
          "--record-audio",
          "--record-video",
          "--rotate-lineup",
          "--editor",
          "--hidden-pause",
          "--hidden-hud",
          "--bikes",
          "--width",
          "--height",
          "--depth",
          "--zdepth",
          "--draw-fps",
          "--draw-time",
          "--draw-ping",
          "--draw-speed",
          "--draw-render-stats",
          "--accurate-skip",
          "--track",
          "--connect",
          "--password",
          "--chase-center",
          "--glfinish",
          "--print-orientation",
          "--check-data"},
         {
             {{"--bogus"}, "bad option '--bogus'\n"},
             {{"--lod-bias"}, "Bad arg for --lod-bias\n"},
             {{"--width", "800x"}, "Bad arg for --width\n"},
             {{"--draw-fps", "99999999999"}, "Bad arg for --draw-fps\n"},
             {{"--erode", "abc"}, "Bad arg for --erode\n"},
             {{"--texture-detail=1e3"}, "Bad arg for --texture-detail\n"},
             {{"--chase-center", "1,2,3x"}, "Bad arg for --chase-center\n"},
             {{"--fake-lag", "1e400"}, "Bad arg for --fake-lag\n"},
             {{"a.qzdemo", "b.qzdemo"}, "Too many files!\n"},
         },
         1},
        {"trialto-server",
         {"--track",
          "--laps",
          "--minutes",
          "--port",
          "--password",
          "--max-riders",
          "--erode",
          "--warmup",
          "--pause",
          "--timeout",
          "--finish-time",
          "--idle-time",
          "--home",
          "--fake-lag",
          "--fake-loss",
          "--motd",
          "--sendfile",
          "--max-per-address",
          "--files-per-rider",
          "--file-mib-per-rider",
          "--files-total",
          "--file-mib-total",
          "--no-arcade",
          "--off-course-bias",
          "--off-course-scale",
          "--knockout",
          "--config"},
         {
             {{"--bogus"}, "trialto-server: unknown option '--bogus'\n"},
             {{"--laps"}, "trialto-server: missing value for --laps\n"},
             {{"--laps", "abc"}, "trialto-server: bad value 'abc' for --laps: a whole number from 0 to 1000\n"},
             {{"--max-riders=161"}, "trialto-server: bad value '161' for --max-riders: a whole number from 1 to 160\n"},
             {{"--port", "99999999999999999999"},
              "trialto-server: bad value '99999999999999999999' for --port: a whole number from 1 to 65535\n"},
             {{"--timeout", "0.5"}, "trialto-server: bad value '0.5' for --timeout: a number from 1 to 3600\n"},
             {{"--warmup", "30s"}, "trialto-server: bad value '30s' for --warmup: a number from 0 to 3600\n"},
             {{"--sendfile", "maybe"}, "trialto-server: bad value 'maybe' for --sendfile: accept or deny\n"},
             {{"--laps", "0"}, "trialto-server: a race needs laps or minutes\n"},
             {{"stray"}, "trialto-server: unexpected argument 'stray'\n"},
         },
         2},
        {"trialto-bot",
         {"--connect", "--riders", "--skill", "--password", "--seconds", "--one-race", "--chat", "--home", "--fake-lag",
          "--fake-loss", "--load-every"},
         {
             {{"--riders", "abc"}, "trialto-bot: bad value 'abc' for --riders: a whole number from 1 to 160\n"},
             {{"--riders", "0"}, "trialto-bot: bad value '0' for --riders: a whole number from 1 to 160\n"},
             {{"--seconds", "abc"}, "trialto-bot: bad value 'abc' for --seconds: a number from 0 to 1000000\n"},
             {{"--seconds=-1"}, "trialto-bot: bad value '-1' for --seconds: a number from 0 to 1000000\n"},
             {{"--skill", "3"}, "trialto-bot: bad value '3' for --skill: a whole number from 0 to 2\n"},
             {{"--one-race=yes"}, "trialto-bot: --one-race takes no value\n"},
             {{"--bogus"}, "trialto-bot: unknown option '--bogus'\n"},
             {{"--chat"}, "trialto-bot: missing value for --chat\n"},
         },
         2},
        {"trialto-race",
         {"--track", "--laps", "--robots", "--skill", "--seed", "--learn", "--erode", "--demo", "--list-tracks"},
         {
             {{"--track", "zaroviruru", "--laps"}, "trialto-race: missing value for --laps\n"},
             {{"--laps", "abc"}, "trialto-race: bad value 'abc' for --laps: a whole number from 1 to 100\n"},
             {{"--robots", "41"}, "trialto-race: bad value '41' for --robots: a whole number from 1 to 40\n"},
             {{"--skill", "pro"}, "trialto-race: bad value 'pro' for --skill: novice, amateur or expert\n"},
             {{"--seed", "-1"}, "trialto-race: bad value '-1' for --seed: a whole number from 0 to 2147483647\n"},
             {{"--erode", "101"}, "trialto-race: bad value '101' for --erode: a number from 0 to 100\n"},
             {{"--fast"}, "trialto-race: unknown option '--fast'\n"},
             {{"--track", "zaroviruru", "--laps", "1"},
              "trialto-race: --track, --laps, --robots and --skill are needed\n"},
         },
         2},
        {"trialto-ride",
         {"--track", "--bike", "--script", "--seconds", "--bikes", "--gate", "--setup", "--every", "--drop", "--speed"},
         {
             {{"--seconds", "ten"}, "trialto-ride: bad value 'ten' for --seconds: a number above 0, at most 86400\n"},
             {{"--seconds", "0"}, "trialto-ride: bad value '0' for --seconds: a number above 0, at most 86400\n"},
             {{"--bikes", "0"}, "trialto-ride: bad value '0' for --bikes: a whole number from 1 to 160\n"},
             {{"--gate=160"}, "trialto-ride: bad value '160' for --gate: a whole number from 0 to 159\n"},
             {{"--every", "1.5"}, "trialto-ride: bad value '1.5' for --every: a whole number from 1 to 1000000\n"},
             {{"--colour", "red"}, "trialto-ride: unknown option '--colour'\n"},
             {{"--track", "flat"}, "trialto-ride: --track, --bike, --script and --seconds are required\n"},
         },
         2},
    };
    return all;
}

// Gives each test a fresh temporary tree and runs the programs inside it through the shell. The
// captured output lies beside the home folder and not in it, so capturing never counts as a write
// to the home.
struct Programs : ::testing::Test {
    fs::path dir, data, home;

    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. Tests within one process
        // use the same name in turn, which works because TearDown removes the folder after each.
        dir = fs::temp_directory_path() / ("trialto_cli_" + std::to_string(getpid()));
        data = dir / "data";
        home = dir / "home";
        // Creates dir on the way. Both folders start empty: the game test puts an archive into
        // data, and home_untouched relies on an empty home.
        fs::create_directories(data);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(dir); }

    // No display, no game data (QZ_HOME is an empty folder), a home of our own.
    Outcome run(const std::string &program, const std::vector<std::string> &args)
    {
        // The same two files serve each run and the redirection truncates them, so they are read
        // back before run returns.
        fs::path out = dir / "out.txt", err = dir / "err.txt";
        // The settings are made for the child alone through env, so the environment of the test
        // process stays as it is. The -u options take away what the caller's session would
        // otherwise pass on.
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u HOLM_LOGFILE QZ_HOME=" + quoted(data.string()) +
                          " XDG_DATA_HOME=" + quoted(home.string()) + " " +
                          quoted(std::string(TRIALTO_BINARY_DIR) + "/" + program);
        // Each argument is quoted by itself, so blanks, quotes or wildcards reach the program
        // unchanged and as one word.
        for (const std::string &a : args)
            cmd += " " + quoted(a);
        // With standard input at /dev/null a program that reads it gets end of file at once and
        // can't hang the test waiting for a terminal.
        cmd += " </dev/null >" + quoted(out.string()) + " 2>" + quoted(err.string());
        // system waits for the command and returns a wait status, not the exit code: on Linux an
        // exit with 2 arrives as 512, which WEXITSTATUS turns back into 2.
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }

    // False as soon as the home holds any entry, even an empty folder. The runs of one test share
    // the home, so something left by one run also fails the checks after it.
    bool home_untouched() const { return fs::is_empty(home); }
};

// The options the help lists, by the help2man layout: lines indented two
// spaces that start with an option name.
std::vector<std::string> listed_options(const std::string &help, std::set<std::string> *with_value)
{
    // Keeps the order of the help and any repeated name; the help test needs both, for the last
    // two places and for finding duplicates.
    std::vector<std::string> names;
    // Group 1 is the long name, group 2 a value of one word after a single space; two spaces or
    // the end of the line must follow. "  --laps N  text" gives --laps with a value, "  --nosound
    // text" gives --nosound without one. A value shown as two words would make the line not match
    // at all.
    std::regex line("^  (?:-h, )?(--[a-z][a-z-]*)( [^ ]+)?(  |$)");
    std::istringstream in(help);
    std::string l;
    while (std::getline(in, l)) {
        std::smatch m;
        // Headings, descriptions and continuation lines don't fit the pattern and are passed over.
        if (!std::regex_search(l, m, line))
            continue;
        names.push_back(m[1]);
        // Names are only added, never cleared, so the caller hands in an empty set.
        if (m[2].matched)
            with_value->insert(m[1]);
    }
    return names;
}

TEST_F(Programs, HelpListsEveryOptionWithItsValueAndExitsZero)
{
    for (const Program &p : programs()) {
        Outcome r = run(p.name, {"--help"});
        EXPECT_EQ(r.status, 0) << p.name;
        EXPECT_EQ(r.err, "") << p.name;
        // rfind with position 0 can match only at the very start, so this asks for a prefix and
        // not for the text somewhere in the help.
        EXPECT_EQ(r.out.rfind("Usage: " + p.name + " [OPTION]...", 0), 0u) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        ASSERT_GE(lines.size(), 4u) << r.out;
        EXPECT_FALSE(lines[1].empty()) << p.name << ": no description line";
        EXPECT_TRUE(lines[2].empty()) << p.name << ": the description is one line";

        std::set<std::string> with_value;
        std::vector<std::string> listed = listed_options(r.out, &with_value);
        // Guards the steps back by two below; with fewer entries size() - 2 would wrap round and
        // end() - 2 would lie before the beginning.
        ASSERT_GE(listed.size(), 2u) << r.out;
        EXPECT_EQ(listed[listed.size() - 2], "--help") << p.name;
        EXPECT_EQ(listed.back(), "--version") << p.name;
        // Leaves out --help and --version, which the table does not hold.
        std::set<std::string> names(listed.begin(), listed.end() - 2);
        EXPECT_EQ(names, p.options) << p.name << ":\n" << r.out;
        // The set drops repeats while the list keeps them. The bot has 11 options, so 13 are
        // listed; with one listed twice the list has 14 and 11 would be compared with 12.
        EXPECT_EQ(names.size(), listed.size() - 2) << p.name << ": an option listed twice";
        // A default is shown for every option that takes a value and has one;
        // here it is enough that some do, and that the text says so the GNU way.
        EXPECT_NE(r.out.find(" (default "), std::string::npos) << p.name;
        EXPECT_TRUE(home_untouched()) << p.name << " --help wrote to the home directory";
    }
}

TEST_F(Programs, VersionIsNameVersionAndCommit)
{
    for (const Program &p : programs()) {
        Outcome r = run(p.name, {"--version"});
        EXPECT_EQ(r.status, 0) << p.name;
        // regex_match must cover the whole output, so a second line fails. The version is a string
        // literal joined into the pattern, and the part in brackets may be absent.
        EXPECT_TRUE(std::regex_match(r.out, std::regex(p.name + " " TRIALTO_VERSION "( \\([^()\n]+\\))?\n")))
            << "'" << r.out << "'";
        EXPECT_EQ(r.err, "") << p.name;
        EXPECT_TRUE(home_untouched()) << p.name << " --version wrote to the home directory";
    }
}

// The four tools refuse in one line and exit 2 before anything is loaded.
TEST_F(Programs, BadCommandLinesAreRefusedInOneLine)
{
    for (const Program &p : programs()) {
        // The game's messages are looked for within its output and not compared with the whole of
        // it, so it has a test of its own.
        if (p.name == "trialto")
            continue;
        for (const BadLine &b : p.bad) {
            // A copy, because the table is shared and the bot's line is extended below.
            std::vector<std::string> args = b.args;
            // The bot is given a server so that the bad option is what remains to refuse. It goes
            // in front because a case such as --chat tests a missing value and must stay the last
            // word.
            if (p.name == "trialto-bot" && b.args[0] != "--connect")
                args.insert(args.begin(), {"--connect", "127.0.0.1:9"});
            Outcome r = run(p.name, args);
            std::string shown = p.name;
            for (const std::string &a : args)
                shown += " " + a;
            EXPECT_EQ(r.status, p.refused_status) << shown;
            EXPECT_EQ(r.err, b.message) << shown;
            EXPECT_EQ(r.out, "") << shown;
            EXPECT_TRUE(home_untouched()) << shown << " wrote to the home directory";
        }
    }
}

// Every option the help lists with a value is one the parse knows: without
// its value it is missing, not unknown.
TEST_F(Programs, EveryListedValueOptionIsParsed)
{
    for (const Program &p : programs()) {
        if (p.name == "trialto")
            continue; // its text options without a value are "not given"
        std::set<std::string> with_value;
        listed_options(run(p.name, {"--help"}).out, &with_value);
        // If the pattern no longer found any value in the help, the loop below would check nothing
        // and still pass.
        EXPECT_FALSE(with_value.empty()) << p.name;
        for (const std::string &o : with_value) {
            // The option is the only word, so no value can follow it. The missing value has to be
            // reported before any complaint about other options the program needs, such as the
            // bot's server.
            Outcome r = run(p.name, {o});
            EXPECT_EQ(r.status, 2) << p.name << " " << o;
            EXPECT_EQ(r.err, p.name + ": missing value for " + o + "\n");
        }
    }
}

// The game finds its data before it reads the command line (a stand-in
// archive does here); its refusals are its own messages and status 1.
TEST_F(Programs, TheGameRefusesWithItsOwnMessages)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first run. It lies in the folder that run passes as QZ_HOME.
    std::ofstream(data / "zzzz.saf") << "-\n";
    const Program &game = programs()[0];
    for (const BadLine &b : game.bad) {
        Outcome r = run("trialto", b.args);
        std::string shown = "trialto";
        for (const std::string &a : b.args)
            shown += " " + a;
        EXPECT_EQ(r.status, 1) << shown;
        // Looks for the message anywhere in standard error, since the game may print other lines
        // around it.
        EXPECT_NE(r.err.find(b.message), std::string::npos) << shown << ": " << r.err;
        EXPECT_FALSE(fs::exists(home / "Trialto" / "config")) << shown;
    }
    // After "--" a name with dashes is a demo file, and --help no option.
    EXPECT_EQ(run("trialto", {"--", "--help"}).out, "");
}

// A bot refused on its command line never sends a datagram to the server it names.
TEST_F(Programs, ARefusedBotNeverConnects)
{
    // A plain UDP socket on the loopback address plays the server; it never answers, it only
    // collects what arrives.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    // Zeroed, so the port is 0 and bind takes a free one; a fixed port could already be in use.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // Reads back the port that bind chose, in network byte order, for the address given to the
    // bot.
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&a), &len), 0);
    std::string target = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // Each line names the server first, so a bot that connected while still reading its options
    // would be caught. The last has a valid --seconds before the unknown option. The third word
    // serves as the label in a failure.
    const std::vector<std::vector<std::string>> lines = {
        {"--connect", target, "--riders", "abc"},
        {"--connect", target, "--help"},
        {"--connect", target, "--version"},
        {"--connect", target, "--seconds", "1", "--bogus"},
    };
    for (const auto &l : lines) {
        // run returns only when the bot has ended, so one look at the socket afterwards is enough.
        Outcome r = run("trialto-bot", l);
        EXPECT_NE(r.status, -1);
        char buffer[64];
        // MSG_DONTWAIT makes an empty queue fail at once instead of blocking. Even a datagram
        // without content would return 0 and so fail the check.
        EXPECT_LT(recv(s, buffer, sizeof buffer, MSG_DONTWAIT), 0) << l[2] << ": a datagram reached the server";
        // Tells an empty queue from a socket that failed for some other reason.
        EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    }
    close(s);
}
} // namespace
