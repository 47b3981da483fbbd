// The editor's save killed at random moments, and on a disk that fills up
// part-way: afterwards the track folder holds the old or the new track whole,
// never a mix, and the next start (the data index) lists no staging or aside
// folder as a track.
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/datafile.h"
#include "core/folder_switch.h"
#include "editor_fixture.h"
#include "track/catalogue.h"

namespace fs = std::filesystem;

namespace
{
using Snapshot = std::map<std::string, std::string>; // relative path -> bytes ("/" for a folder)

Snapshot snapshot(const fs::path &dir)
{
    Snapshot s;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(e.path(), dir).string();
        if (e.is_directory()) {
            s[name] = "/";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        s[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return s;
}

void restore(const fs::path &dir, const Snapshot &s)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto &[name, bytes] : s) {
        if (bytes == "/") {
            fs::create_directories(dir / name);
            continue;
        }
        std::ofstream out(dir / name, std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
}

// What differs, for the failure message.
std::string difference(const Snapshot &now, const Snapshot &old_track, const Snapshot &new_track)
{
    std::string out;
    for (const auto &[name, bytes] : now) {
        bool is_old = old_track.count(name) && old_track.at(name) == bytes;
        bool is_new = new_track.count(name) && new_track.at(name) == bytes;
        out += name + (is_old && is_new ? " (both)" : is_old ? " (old)" : is_new ? " (new)" : " (neither)") + "\n";
    }
    return out;
}

// The track lives in root/tracks/kill, so that the data index can be built
// over root as the game's own data root.
class SaveKillTest : public EditorTest
{
  protected:
    ScratchDir root;
    fs::path track;
    Snapshot old_track, new_track;

    void SetUp() override
    {
        track = root.path / "tracks" / "kill";
        fs::create_directories(track);
        fs::remove_all(d.path);
        d.path = track;
        open_track(true);
        std::ofstream(track / "desc") << "Kill Hill\n"; // a file the editor does not write comes along
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        unsetenv("QZ_HOME");
        unsetenv("XDG_DATA_HOME");
        reset_data_roots();
    }

    // The old track as saved unchanged, then the new one: raised ground and
    // a new gate, so that most files differ between the two.
    void learn_versions()
    {
        ASSERT_TRUE(save_track());
        old_track = snapshot(track);
        choose(tool_raise);
        stroke(32, 32, 40);
        choose(tool_timing_gate);
        drag(44, 20, 44, 30);
    }

    // Starting the game: the index is built over root and the tracks scanned.
    std::vector<std::string> listed_tracks()
    {
        setenv("QZ_HOME", root.dir().c_str(), 1);
        setenv("XDG_DATA_HOME", (root.path / "home").c_str(), 1);
        reset_data_roots();
        scan_tracks();
        return track_catalogue.dirs;
    }

    void expect_old_or_new(const char *when)
    {
        EXPECT_EQ(listed_tracks(), std::vector<std::string>{"tracks/kill"}) << when;
        EXPECT_FALSE(fs::exists(staging_folder(track.string()))) << when;
        EXPECT_FALSE(fs::exists(aside_folder(track.string()))) << when;
        Snapshot now = snapshot(track);
        EXPECT_TRUE(now == old_track || now == new_track) << when << ": neither the old nor the new track\n"
                                                          << difference(now, old_track, new_track);
    }
};

TEST_F(SaveKillTest, KilledAtRandomMomentsTheTrackIsOldOrNewWhole)
{
    learn_versions();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(save_track());
    long save_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    new_track = snapshot(track);
    ASSERT_NE(old_track, new_track);
    std::mt19937 random(7);
    int kills = 0, olds = 0, news = 0;
    const int rounds = 60;
    for (int round = 0; round < rounds; round++) {
        restore(track, old_track);
        fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(20); // never outlive a test that went wrong
            save_track();
            _exit(0);
        }
        // Anywhere in the save, the child's start included, and a little after.
        usleep((useconds_t)std::uniform_int_distribution<long>(0, save_us * 5 / 4 + 500)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        kills += WIFSIGNALED(status);
        expect_old_or_new(("round " + std::to_string(round)).c_str());
        Snapshot now = snapshot(track);
        olds += now == old_track;
        news += now == new_track;
    }
    // The kills land all over the save, not only before or after it.
    EXPECT_GE(kills, rounds / 4);
    EXPECT_GT(olds, 0);
    std::printf("%d kills: %d old tracks, %d new\n", kills, olds, news);
}

// Each way a switch can be cut short, as the next start finds it.
TEST_F(SaveKillTest, TheNextStartFinishesOrUndoesAHalfDoneSwitch)
{
    learn_versions();
    ASSERT_TRUE(save_track());
    new_track = snapshot(track);
    const std::string dir = track.string(), staging = staging_folder(dir), aside = aside_folder(dir);
    struct Case {
        const char *what;
        std::function<void()> leave;
        const Snapshot *expected;
    } cases[] = {
        {"staging half written",
         [&] {
             restore(staging, {{"terrain.hf", "4 2"}});
         },
         &old_track},
        {"staging whole, not switched", [&] { restore(staging, new_track); }, &old_track},
        {"old aside, new not in",
         [&] {
             restore(staging, new_track);
             fs::rename(dir, aside);
         },
         &new_track},
        {"switched, old not yet removed",
         [&] {
             restore(aside, {{"tilemap", "x"}});
         },
         &old_track},
        {"old aside, no staging", [&] { fs::rename(dir, aside); }, &old_track},
    };
    for (const Case &c : cases) {
        restore(track, old_track);
        c.leave();
        expect_old_or_new(c.what);
        EXPECT_TRUE(snapshot(track) == *c.expected) << c.what;
    }
}

// A disk too small for the old and the new track together: the save fails,
// says so on the editor's message line and in the log, and the old track stays
// whole. Needs a small tmpfs, so root; skipped where it cannot be mounted.
TEST_F(SaveKillTest, AFullDiskLeavesTheOldTrackAndSaysSo)
{
    learn_versions();
    ASSERT_TRUE(save_track());
    new_track = snapshot(track);
    fs::path disk = root.path / "tracks"; // mounted over, so the track is written afresh on the small disk
    size_t pages = 0;
    for (const auto &[name, bytes] : old_track)
        pages += bytes.size() / 4096 + 1;
    std::string options = "size=" + std::to_string((pages + pages / 2 + 2) * 4) + "k";
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    restore(track, old_track);
    choose(tool_raise);
    stroke(20, 20, 10); // a change the failed save must not count as saved
    clear_messages();
    EXPECT_FALSE(save_track());
    EXPECT_EQ(editor.message, "Save failed!");
    EXPECT_TRUE(recent_message("Track not saved"));
    EXPECT_NE(terrain.change_flags & terrain_changed_since_save, 0);
    EXPECT_TRUE(snapshot(track) == old_track) << difference(snapshot(track), old_track, new_track);
    EXPECT_FALSE(fs::exists(staging_folder(track.string())));
    // The scene export is written whole or not at all, and says so too.
    clear_messages();
    std::string big(pages * 4096 * 2, 'x');
    std::ofstream(disk / "filler") << big; // fills what is left
    press_key('p');
    EXPECT_EQ(editor.message, "Pov failed!");
    EXPECT_TRUE(recent_message("POV-Ray scene not written"));
    EXPECT_FALSE(fs::exists(track / "track.pov"));
    EXPECT_FALSE(fs::exists(track / "track.pov.partial"));
    umount2(disk.c_str(), MNT_DETACH);
}
} // namespace

namespace
{
// The save used to stage inside the track folder; such a folder left by a
// kill is no track, and the next save leaves it behind.
TEST_F(SaveKillTest, AStagingFolderInsideTheTrackIsNoTrack)
{
    fs::create_directories(track / ".saving");
    std::ofstream(track / ".saving" / "terrain.hf") << "4 2";
    EXPECT_EQ(listed_tracks(), std::vector<std::string>{"tracks/kill"});
    ASSERT_TRUE(save_track());
    EXPECT_FALSE(fs::exists(track / ".saving"));
    EXPECT_TRUE(fs::exists(track / "desc"));
}
} // namespace
