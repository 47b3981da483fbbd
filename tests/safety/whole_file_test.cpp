// Every file the game writes is either the old or the new version after the
// writer dies part-way: killed with SIGKILL at random moments, or with a write
// that fails half-way through (a file size limit standing in for a full disk).
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../core/data_tree.h"
#include "core/config.h"
#include "core/console.h"
#include "ui/console_internal.h"
#include "core/datafile.h"
#include "core/settings.h"
#include "formats/image.h"
#include "race/race.h"
#include "race/results.h"
#include "race/series.h"
#include "replay/demo.h"
#include "track/track_load.h"

namespace fs = std::filesystem;

namespace
{

struct Writer {
    const char *name;
    const char *file; // under the home directory
    std::function<void(int version)> write;
};

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The results carry the time of writing.
    return std::regex_replace(bytes, std::regex("Date=[0-9]+"), "Date=");
}

int partial_files(const fs::path &home)
{
    int n = 0;
    for (const auto &e : fs::recursive_directory_iterator(home))
        n += e.path().extension() == ".partial";
    return n;
}

void write_config_version(int v)
{
    settings.laps.value = v ? 7 : 3;
    write_config_checked();
}

void write_results_version(int v)
{
    race.duration_ticks = v ? 128 * 600 : 128 * 300;
    write_results_file();
}

void write_setup_version(int v)
{
    settings.setup.fork_preload_adjustment.value = v ? 80 : 20;
    run_console_command("writesetup mine");
}

void write_standings_version(int v)
{
    Series s{};
    s.standings_file = "@cup.series_standings";
    s.rider_count = 9;
    s.events.resize(2000);
    s.events_completed = (int)s.events.size();
    for (int k = 0; k < s.events_completed; k++)
        for (int i = 0; i <= s.rider_count; i++)
            s.events[k].place[i] = (i + k + v) % (s.rider_count + 1);
    write_standings_file(s);
}

void write_keys_version(int v)
{
    console.keys.assign(5000, KeyFrame{{1, 2, 3}, {0, 0, 0, 1}, 60, 0});
    for (size_t k = 0; k < console.keys.size(); k++)
        console.keys[k].tick = (int)k * 8 + v;
    run_console_command("writekeys path");
}

void write_screenshot_version(int v)
{
    const int w = 400, h = 300;
    std::vector<uint8_t> rows(w * h * 3);
    std::mt19937 random(v);
    for (uint8_t &b : rows)
        b = (uint8_t)random();
    write_png_rgb("@screenshot0001.png", w, h, rows.data());
}

void write_ghost_version(int v)
{
    // The ghost is the last lap's demo copied over the fastest one.
    // Each last lap is made once and linked in, so that only the copy itself
    // writes while the writer is being killed or failed.
    current_track.dir = "zaroviruru";
    fs::path dir = fs::path(roots(0)) / current_track.dir;
    fs::path lap = dir / (v ? "lap1" : "lap0");
    if (!fs::exists(lap))
        DataTree::write(lap, std::string(1 << 20, v ? 'b' : 'a'));
    fs::remove(dir / "lastlap.qzdemo");
    fs::create_hard_link(lap, dir / "lastlap.qzdemo");
    keep_fast_lap();
}

const Writer writers[] = {
    {"config", "config", write_config_version},
    {"results", "results.txt", write_results_version},
    {"writesetup", "setups/mine", write_setup_version},
    {"standings", "cup.series_standings", write_standings_version},
    {"writekeys", "keycam/path", write_keys_version},
    {"screenshot", "screenshot0001.png", write_screenshot_version},
    {"fastlap ghost", "zaroviruru/fastlap.qzdemo", write_ghost_version},
};

struct WholeFileTest : ::testing::Test {
    DataTree tree;
    std::string version[2];

    void SetUp() override { settings = Settings{}; }

    // Both versions as the writer makes them, leaving version 0 in place.
    void learn_versions(const Writer &w)
    {
        for (int v : {1, 0}) {
            w.write(v);
            version[v] = read_file(tree.home / w.file);
        }
        ASSERT_FALSE(version[0].empty()) << w.name;
        ASSERT_NE(version[0], version[1]) << w.name;
    }

    void expect_old_or_new(const Writer &w, const char *when)
    {
        std::string now = read_file(tree.home / w.file);
        EXPECT_TRUE(now == version[0] || now == version[1])
            << w.name << " " << when << ": " << now.size() << " bytes, neither version";
    }
};

pid_t start_child(const std::function<void()> &body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20); // never outlive a test that went wrong
        body();
        _exit(0);
    }
    return pid;
}

} // namespace

TEST_F(WholeFileTest, WritersKilledAtRandomMomentsLeaveTheOldOrTheNewFile)
{
    std::mt19937 random(21);
    for (const Writer &w : writers) {
        learn_versions(w);
        auto start = std::chrono::steady_clock::now();
        w.write(1);
        w.write(0);
        long pair_us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        int kills = 0;
        const int rounds = 20;
        for (int round = 0; round < rounds; round++) {
            pid_t pid = start_child([&] {
                for (int v = 1;; v ^= 1)
                    w.write(v);
            });
            ASSERT_GT(pid, 0);
            // Somewhere inside the first few writes, start-up of the child included.
            usleep((useconds_t)std::uniform_int_distribution<long>(0, 3 * pair_us + 2000)(random));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            kills += WIFSIGNALED(status);
            expect_old_or_new(w, "killed");
        }
        EXPECT_GE(kills, rounds * 3 / 4) << w.name;
        // The next start clears what the killed writers left behind.
        remove_partial_files();
        EXPECT_EQ(partial_files(tree.home), 0) << w.name;
    }
}

TEST_F(WholeFileTest, AWriteFailingHalfWayKeepsTheOldFile)
{
    for (const Writer &w : writers) {
        learn_versions(w);
        pid_t pid = start_child([&] {
            signal(SIGXFSZ, SIG_IGN); // a failed write, not a signal
            rlimit limit{version[1].size() / 2, version[1].size() / 2};
            setrlimit(RLIMIT_FSIZE, &limit);
            w.write(1);
        });
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << w.name;
        EXPECT_TRUE(read_file(tree.home / w.file) == version[0]) << w.name << ": not the old file";
        EXPECT_EQ(partial_files(tree.home), 0) << w.name;
    }
}

TEST_F(WholeFileTest, WriteFailuresAreReportedAndLeaveNothingBehind)
{
    ASSERT_TRUE(write_whole_file("@notes/a", "first", 5));
    EXPECT_EQ(read_file(tree.home / "notes/a"), "first");
    // Abandoned: closed without finishing.
    DataStream *s = begin_whole_file("@notes/a");
    ASSERT_TRUE(s);
    put_string(s, "second, never finished");
    close_data(s);
    EXPECT_EQ(read_file(tree.home / "notes/a"), "first");
    // The partial file cannot be made (a directory is in its way).
    fs::create_directories(tree.home / "notes/a.partial");
    EXPECT_FALSE(write_whole_file("@notes/a", "third", 5));
    EXPECT_EQ(read_file(tree.home / "notes/a"), "first");
    fs::remove(tree.home / "notes/a.partial");
    // Names that climb out of the home directory are refused.
    EXPECT_FALSE(write_whole_file("@../outside", "x", 1));
    EXPECT_FALSE(fs::exists(tree.home.parent_path() / "outside"));
    EXPECT_EQ(partial_files(tree.home), 0);
}

TEST_F(WholeFileTest, PartialFilesAreClearedAtStartUp)
{
    DataTree::write(tree.home / "results.txt.partial", "half");
    DataTree::write(tree.home / "zaroviruru/fastlap.qzdemo.partial", "half");
    DataTree::write(tree.home / "zaroviruru/partial", "a file of that name is kept");
    find_game_data();
    EXPECT_EQ(partial_files(tree.home), 0);
    EXPECT_TRUE(fs::exists(tree.home / "zaroviruru/partial"));
}
