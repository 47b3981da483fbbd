// The game binary's behaviour before any window opens: finding the data,
// then checking the command line.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{
// `status` is the exit code, or -1 if the command did not exit normally. `out` stays empty unless
// run was asked to keep it.
struct Outcome {
    int status;
    std::string err;
    std::string out;
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// text search.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TrialtoBinary : ::testing::Test {
    fs::path dir;
    fs::path data;
    fs::path home;

    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process reuse the name, which works because TearDown removes the folder.
        dir = fs::temp_directory_path() / ("trialto_binary_" + std::to_string(getpid()));
        data = dir / "data";
        home = dir / "home";
        fs::create_directories(data);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(dir); }

    // This small file is enough for the game data to count as found, though it holds no tracks.
    // Tests that leave it out get the missing data error.
    void add_base_archive() { std::ofstream(data / "zzzz.saf") << "-\n"; }

    // Runs the game through the shell. `args` is pasted in unquoted so that the shell splits it
    // into words, while the paths are quoted. Each run overwrites the output files of the one
    // before.
    Outcome run(const std::string &args, bool keep_output = false)
    {
        fs::path err = dir / "stderr.txt";
        fs::path out = dir / "stdout.txt";
        // No display: message boxes go to standard error instead of waiting for a click.
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u HOLM_LOGFILE QZ_HOME='" + data.string() +
                          "' XDG_DATA_HOME='" + home.string() + "' '" TRIALTO_BINARY_DIR "/trialto' " + args + " >'" +
                          (keep_output ? out.string() : std::string("/dev/null")) + "' 2>'" + err.string() + "'";
        int raw = std::system(cmd.c_str());
        // std::system returns a wait status, not an exit code, so it has to be unpacked first.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err), keep_output ? read_file(out) : ""};
    }
};

TEST_F(TrialtoBinary, CommandLineErrorsExitOneBeforeAnyWindow)
{
    // Without the archive the missing data would be reported first and none of these messages
    // would appear.
    add_base_archive();
    struct {
        const char *args;
        const char *message;
    } cases[] = {
        {"--fake-loss", "Bad arg for --fake-loss\n"},
        {"--lod-bias", "Bad arg for --lod-bias\n"},
        {"--no-such-thing", "bad option '--no-such-thing'\n"},
        {"a.qzdemo b.qzdemo", "Too many files!\n"},
    };
    for (auto &c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// Bad values a new player might type end the run before a window opens, with
// a message that says what was wrong; nothing of them reaches the config.
TEST_F(TrialtoBinary, BadValuesAreAnsweredBeforeAnyWindow)
{
    add_base_archive();
    // Two folders with a terrain.hf make two tracks. They are created in reverse order, so the
    // message below also shows that the names are sorted.
    fs::create_directories(data / "zaroviruru");
    fs::create_directories(data / "tarvisko");
    std::ofstream(data / "zaroviruru" / "terrain.hf") << "-";
    std::ofstream(data / "tarvisko" / "terrain.hf") << "-";
    struct {
        const char *args;
        const char *message;
    } cases[] = {
        {"--track nosuchtrack", "No track named 'nosuchtrack' (the tracks are: tarvisko, zaroviruru)\n"},
        {"--width 0", "--width 0 is out of range (200 to 16384)\n"},
        {"--lock-fps -5", "--lock-fps -5 is out of range (1 to 1000)\n"},
    };
    for (auto &c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        // The whole line, as written (the system may add its own noise around it).
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // run points XDG_DATA_HOME at `home`, so a config saved by any of the three runs would be
    // found here.
    EXPECT_FALSE(fs::exists(home / "Trialto" / "config"));
}

TEST_F(TrialtoBinary, MissingGameDataIsReportedBeforeTheCommandLine)
{
    // Both the data and the option are wrong here. The data error must appear and the option error
    // must not, which fixes the order of the two checks.
    Outcome r = run("--fake-loss");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Can't find game data"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Bad arg"), std::string::npos);
}

TEST_F(TrialtoBinary, LogGoesToTheHomeDirectory)
{
    add_base_archive();
    // The run ends with an error on purpose: the log must be written even then.
    run("--fake-loss");
    std::ifstream log(home / "Trialto" / "lastlog.txt");
    std::stringstream ss;
    ss << log.rdbuf();
    EXPECT_NE(ss.str().find("Trialto version " TRIALTO_VERSION), std::string::npos) << ss.str();
}

// No archive is added, so an exit code of 0 shows that these options are answered before the
// search for data. They also win over an earlier --track whose name does not exist. After "--" the
// same word no longer has this effect, and the run fails.
TEST_F(TrialtoBinary, VersionAndHelpNeedNoGameData)
{
    struct {
        const char *args;
        const char *text;
    } cases[] = {
        {"--version", "trialto " TRIALTO_VERSION},
        {"--track x --version", "trialto " TRIALTO_VERSION},
        {"--help", "Usage: trialto [OPTION]... [DEMO-FILE]\n"},
        {"--help", "  --track NAME"},
    };
    for (auto &c : cases) {
        Outcome r = run(c.args, true);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << ": " << r.out;
    }
    // After "--" it is a file name, not an option.
    EXPECT_EQ(run("-- --version").status, 1);
}

// The three runs build on each other: an empty data folder, then an archive, then a track. Each
// addition moves the check on to its next answer, so the order matters.
TEST_F(TrialtoBinary, CheckDataStopsOnceTheDataIsFound)
{
    Outcome missing = run("--check-data", true);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Can't find game data"), std::string::npos) << missing.err;

    add_base_archive(); // an archive without tracks
    Outcome no_tracks = run("--check-data", true);
    EXPECT_EQ(no_tracks.status, 1);
    EXPECT_NE(no_tracks.err.find("No tracks found"), std::string::npos) << no_tracks.err;

    // A folder with a one-letter terrain.hf is enough to be counted as a track.
    fs::create_directories(data / "flat");
    std::ofstream(data / "flat" / "terrain.hf") << "x";
    Outcome found = run("--check-data", true);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("1 tracks"), std::string::npos) << found.out;
}
} // namespace
