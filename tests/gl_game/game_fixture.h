// The whole game brought up as main does (window, generated data, every
// subsystem and seam), then driven frame by frame through the loop with a
// clock that moves only when the test says and key events the test queues.
// Each case runs in a child process of its own, so every case starts from a
// fresh start-up with its own command line and home folder.
#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/app.h"
#include "game/startup.h"
#include "ui/main_loop.h"

namespace game_test
{
namespace fs = std::filesystem;

struct Driver {
    double time = 0;
    std::deque<InputEvent> events;

    void install()
    {
        time = app.host.now();
        LoopHost h;
        h.now = [this] { return time; };
        h.sleep = [this](double s) { time += s > 0 ? s : 0; };
        h.next_event = [this](InputEvent *e) { return take(e); };
        h.next_event_before = [this](double, InputEvent *e) { return take(e); };
        app.host = h;
        app.previous_frame_time = time;
    }
    bool take(InputEvent *e)
    {
        if (events.empty())
            return false;
        *e = events.front();
        events.pop_front();
        return true;
    }
    // Frames of 1/32 s (four ticks each).
    void frames(int n)
    {
        for (int i = 0; i < n; i++) {
            time += 1.0 / 32;
            run_frame();
        }
    }
    void seconds(double s) { frames((int)(s * 32 + 0.5)); }
    // Frames of 1/8 s, the longest step the loop takes (16 ticks each).
    void long_frames(int n)
    {
        for (int i = 0; i < n; i++) {
            time += 0.125;
            run_frame();
        }
    }
    // A press and release of a key by its name, handled in the next frame.
    void key(const char *name)
    {
        int id = key_id(app.window, name);
        ASSERT_GE(id, 0) << name;
        events.push_back({id, 1});
        events.push_back({id, 0});
        frames(1);
    }
    void press(const char *name, int pressed = 1)
    {
        int id = key_id(app.window, name);
        ASSERT_GE(id, 0) << name;
        events.push_back({id, pressed});
    }
    void release(const char *name) { press(name, 0); }
    // A typed character (tab, digits, menu text).
    void character(int c)
    {
        events.push_back({c, 1});
        events.push_back({c, 0});
        frames(1);
    }
    // A line typed into the console and entered.
    void console_line(const std::string &line)
    {
        key("t");
        for (char c : line)
            character((unsigned char)c);
        key("enter");
    }
};

inline std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The folder the game's home goes into for one case.
inline fs::path case_dir(const char *name)
{
    return fs::temp_directory_path() / (std::string("trialto_game_") + name + "_" + std::to_string(getpid()));
}
inline fs::path home_of(const fs::path &dir)
{
    return dir / "home" / "Trialto";
}

// Starts the game with the arguments (after the program name) in a child,
// runs the scenario there and shuts the game down; the child's test failures
// fail the case. Files to put into the home folder first are copied by
// `prepare`.
inline void run_game_case(const fs::path &dir, std::vector<std::string> args,
                          const std::function<void(Driver &)> &scenario,
                          const std::function<void(const fs::path &home)> &prepare = nullptr)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    fs::remove_all(dir);
    fs::create_directories(home_of(dir));
    std::ofstream(home_of(dir) / "config") << "video_mode=Windowed\n"; // 320 x 240, not the whole screen
    if (prepare)
        prepare(home_of(dir));
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TRIALTO_TEST", "1", 1); // no dialog to wait on
        unsetenv("HOLM_LOGFILE");
        std::vector<std::string> all = {"trialto", "--nosound", "--width", "320", "--height", "240"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = start_game((int)all.size(), argv.data());
        if (status != game_ready) {
            ADD_FAILURE() << "start-up ended with status " << status;
            _exit(3);
        }
        Driver d;
        d.install();
        scenario(d);
        bool failed = ::testing::Test::HasFailure();
        stop_game();
        fflush(stdout);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the game died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed inside the game (see above)";
}
} // namespace game_test
