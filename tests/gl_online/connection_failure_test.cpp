// The game in its window when a connection fails: the reason is drawn on
// the screen and stays there after the message line would have expired, on
// the bare screen that follows when no race was set up.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "gl_game/game_fixture.h"
#include "render/hud.h"

extern char **environ;

namespace
{
using namespace game_test;

pid_t spawn_server(const std::vector<std::string> &args, const fs::path &out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool shown(const std::string &line)
{
    std::vector<std::string> lines = visible_messages();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct FailureCase {
    const char *name;
    bool server;          // a server with the password "right" listens
    bool edited_shapes;   // an edited generic_frame.shp in the home
    const char *password; // the game's
    const char *line;     // what the window must show
};

class ConnectionFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(ConnectionFailure, TheReasonStaysInTheWindow)
{
    const FailureCase &c = GetParam();
    if (!fs::exists(TRIALTO_BINARY_DIR "/zzzz.saf") || !fs::exists(TRIALTO_BINARY_DIR "/trialto-server"))
        GTEST_SKIP() << "build game_data and trialto-server first";
    fs::path dir = case_dir(c.name);
    std::string port = std::to_string(20000 + getpid() % 20000);
    pid_t server = -1;
    if (c.server) {
        fs::create_directories(dir.string() + ".server");
        fs::path log = dir.string() + ".server/log";
        server = spawn_server({TRIALTO_BINARY_DIR "/trialto-server", "--port", port, "--password", "right", "--home",
                               dir.string() + ".server"},
                              log);
        bool listening = false;
        for (int i = 0; i < 400 && !listening; i++) {
            listening = read_file(log).find("Listening") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(listening) << read_file(log);
    }
    run_game_case(
        dir, {"--connect", "127.0.0.1:" + port, "--password", c.password},
        [&](Driver &d) {
            // The server answers in real time, the game's clock is the driver's.
            for (int i = 0; i < 1200 && !shown(c.line); i++) {
                d.frames(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(shown(c.line)) << c.line;
            d.seconds(40); // long past the message line's own expiry and the goodbye
            std::string seen;
            for (const std::string &l : visible_messages())
                seen += "[" + l + "]";
            EXPECT_TRUE(shown(c.line)) << c.line << " not among " << seen;
        },
        [&](const fs::path &home) {
            if (c.edited_shapes)
                std::ofstream(home / "generic_frame.shp") << "1\n0 0 0 5 1 2500 100\n";
        });
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(dir.string() + ".server", ec);
}

INSTANTIATE_TEST_SUITE_P(Failures, ConnectionFailure,
                         ::testing::Values(FailureCase{"wrong_password", true, false, "wrong", "Wrong password"},
                                           FailureCase{"no_answer", false, false, "", "Server not responding"},
                                           FailureCase{"edited_shapes", true, true, "right", "Fixed file mismatch"}),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace
