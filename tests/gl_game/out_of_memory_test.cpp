// Running out of memory in a standard container takes the one fatal path:
// the settings are kept, the message is shown, the game ends with status 1.
#include <vector>

#include "core/settings.h"
#include "game_fixture.h"

namespace
{
using namespace game_test;

TEST(OutOfMemory, AContainerThatCannotGrowTakesTheFatalPath)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own allocator ends the process on a refused allocation";
#endif
    fs::path dir = case_dir("oom");
    fs::remove_all(dir);
    fs::create_directories(home_of(dir));
    std::ofstream(home_of(dir) / "config") << "video_mode=Windowed\n";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TRIALTO_TEST", "1", 1); // no dialog to wait on
        std::string a[] = {"trialto", "--nosound", "--track", "zaroviruru"};
        char *argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), nullptr};
        if (start_game(4, argv) != game_ready)
            _exit(3);
        settings.fov.value = 77; // changed in this run: must be kept
        std::vector<char> huge;
        huge.reserve(size_t(1) << 46); // 64 TiB: refused
        _exit(0);                      // not reached
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status) << " instead of the fatal path";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_file(home_of(dir) / "config").find("fov=77"), std::string::npos) << "the settings are kept";
    EXPECT_NE(read_file(home_of(dir) / "lastlog.txt").find("Out of virtual memory"), std::string::npos);
    fs::remove_all(dir);
}
} // namespace
