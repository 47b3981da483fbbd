// The game under a display joins a local race server on which a bot rider
// is already waiting: it learns the race, is placed on the grid and receives
// the states (the race length is announced then), and on a TERM signal it
// says goodbye, so the server sees it leave rather than time out.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs three real processes against one another and judges them by their logs and exit codes. Each
// is started with its output sent to a file, the logs are polled for telling phrases, and each
// process is stopped by a signal. The order is fixed: the server must be listening before the bot
// connects, and the bot must be on the grid before the game starts.
extern char **environ;
namespace fs = std::filesystem;

namespace
{
// A file that does not exist yet reads as an empty string, so a log can be polled before its
// process has created it.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool wait_for_text(const fs::path &p, const std::string &text, double seconds)
{
    // Twenty polls for each second, 50 ms apart: a limit of 60 means 1200 polls.
    for (int i = 0; i < seconds * 20; i++) {
        if (read_file(p).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pid_t spawn(const std::vector<std::string> &args, const fs::path &out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 must point at the file before 2 is duplicated from it, so that both streams
    // land in one log.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // These pointers refer to the strings in args, which outlive the call. There is no PATH
    // search, so args[0] must be a path.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the exit code, or 128 plus the signal number if a signal killed the process: dying of
// SIGTERM (15) gives 143, so 0 means it handled the signal and exited normally. Past the time
// limit it is killed and reaped, and the result is -1.
int stop(pid_t pid, int signal, double seconds)
{
    kill(pid, signal);
    for (int i = 0; i < seconds * 20; i++) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}
} // namespace

TEST(JoinServer, TheGameJoinsRacesAndLeavesCleanly)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!fs::exists(TRIALTO_BINARY_DIR "/zzzz.saf"))
        GTEST_SKIP() << "build the game_data target first";
    fs::path dir = fs::temp_directory_path() / ("trialto_join_" + std::to_string(getpid()));
    fs::create_directories(dir / "home");
    // The environment is set before the first spawn because each child gets its copy at that
    // moment.
    setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
    setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("HOLM_LOGFILE");
    // Ports 40000 to 59999, varied by process id so that parallel runs seldom collide: id 25123
    // gives 45123.
    std::string port = std::to_string(40000 + getpid() % 20000);
    fs::path server_log = dir / "server.log";
    pid_t server = spawn({TRIALTO_BINARY_DIR "/trialto-server", "--track", "tarvisko", "--laps", "1", "--port", port,
                          "--warmup", "30", "--home", dir.string()},
                         server_log);
    ASSERT_TRUE(wait_for_text(server_log, "Listening", 20)) << read_file(server_log);
    pid_t bot = spawn({TRIALTO_BINARY_DIR "/trialto-bot", "--connect", "127.0.0.1:" + port, "--seconds", "120"},
                      dir / "bot.log");
    ASSERT_TRUE(wait_for_text(server_log, "placed at start gate", 20)) << read_file(server_log);
    pid_t game = spawn({TRIALTO_BINARY_DIR "/trialto", "--nosound", "--width", "320", "--height", "240", "--connect",
                        "127.0.0.1:" + port},
                       dir / "game.txt");
    fs::path game_log = dir / "home" / "Trialto" / "lastlog.txt";
    EXPECT_TRUE(wait_for_text(server_log, "Joe Motocross, number 999", 60)) << read_file(server_log);
    // The race length is shown when the first states arrive.
    EXPECT_TRUE(wait_for_text(game_log, "1 lap", 60)) << read_file(game_log);
    std::string log = read_file(game_log);
    EXPECT_NE(log.find("Contacting server"), std::string::npos);
    EXPECT_EQ(log.find("Can't"), std::string::npos) << log;
    EXPECT_EQ(stop(game, SIGTERM, 30), 0);
    EXPECT_TRUE(wait_for_text(server_log, "disconnected", 10)) << read_file(server_log);
    EXPECT_EQ(read_file(server_log).find("timed out"), std::string::npos) << read_file(server_log);
    stop(bot, SIGTERM, 10);
    EXPECT_EQ(stop(server, SIGTERM, 10), 0);
    // With an error_code, remove_all reports a failed deletion there instead of throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
}
