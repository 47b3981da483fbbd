// Where the game lives on disk: the executable's folder, the XDG per-user data
// folder, making folders and showing one in the desktop's file browser.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"

extern char **environ;

const char *executable_directory()
{
    static std::string directory;
    if (!directory.empty())
        return directory.c_str();
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        directory = "./";
        return directory.c_str();
    }
    path[n] = 0;
    std::string full(path);
    size_t slash = full.rfind('/');
    directory = slash == std::string::npos ? "./" : full.substr(0, slash + 1);
    return directory.c_str();
}

const char *user_data_directory()
{
    // Recomputed on every call: tests point XDG_DATA_HOME elsewhere between cases.
    static std::string directory;
    const char *xdg = getenv("XDG_DATA_HOME");
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdg && xdg[0] == '/') {
        directory = xdg;
        return directory.c_str();
    }
    const char *home = getenv("HOME");
    if (!home || !home[0]) {
        struct passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !home[0])
        return nullptr;
    directory = std::string(home) + "/.local/share";
    return directory.c_str();
}

bool make_directory(const char *path)
{
    if (mkdir(path, 0777) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool open_folder(const char *path)
{
    char program[] = "xdg-open";
    std::string target(path);
    char *argv[] = {program, target.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // The browser may take a while to start; the game must not wait for it,
    // but the child still has to be reaped.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
