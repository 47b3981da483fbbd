// The game under a display: a TERM signal (what Ctrl-C or a session logout
// sends) quits through the ordered shutdown, so the settings are written.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// A file that can't be opened reads as an empty string, so a log the game has not created yet
// looks like one without the text.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads the whole file afresh on each try, 20 tries a second: 30 seconds allow 600 tries, 50 ms
// apart.
bool wait_for_text(const fs::path &p, const std::string &text, double seconds)
{
    for (int i = 0; i < seconds * 20; i++) {
        if (read_file(p).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(QuitSignal, TermRunsTheShutdownAndWritesTheConfig)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    fs::path dir = fs::temp_directory_path() / ("trialto_quit_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path log = dir / "home" / "Trialto" / "lastlog.txt";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The generated game data: the game needs a track to start a race.
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("HOLM_LOGFILE");
        execl(TRIALTO_BINARY_DIR "/trialto", "trialto", "--nosound", "--width", "320", "--height", "240",
              (char *)nullptr);
        // Reached only when execl fails. _exit ends the child at once, so the copy of the test
        // program never goes on to run tests of its own.
        _exit(127);
    }
    ASSERT_TRUE(wait_for_text(log, "GL_VERSION", 30)) << read_file(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a few frames of the loop
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process ended by the signal's default action has no exit status, so this holds only if the
    // game handled TERM and then exited by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string text = read_file(log);
    const char *steps[] = {"Freeing memory (1)", "Closing input devices", "Closing audio", "Writing config files",
                           "Freeing memory (2)", "Freeing memory (3)", "Freeing file list", "Freeing memory (4)",
                           "Deleting textures", "Deleting models"};
    // Each search starts where the previous step was found, so the steps must come in this order;
    // other lines may stand between them.
    size_t at = 0;
    for (const char *step : steps) {
        size_t found = text.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing or out of order";
        at = found;
    }
    std::string config = read_file(dir / "home" / "Trialto" / "config");
    // The width comes from the command line above, so finding it shows that this run wrote its
    // settings. The newline keeps a value such as 3200 from matching.
    EXPECT_NE(config.find("xres=320\n"), std::string::npos) << config;
    fs::remove_all(dir);
}
} // namespace
