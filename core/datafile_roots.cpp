// The root directories: the per-user home (root 0, where everything the game
// writes goes) and the game's own directory, QZ_HOME or the executable's.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/datafile_stream.h"
#include "platform/platform.h"

namespace
{
struct Roots {
    bool built = false;
    std::vector<std::string> paths;
};
Roots data_roots;
} // namespace

std::string normalise_root(const std::string &path)
{
    std::string out;
    for (char c : path) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

static bool holds_game_data(const std::string &dir)
{
    struct stat st;
    return stat((dir + "zzzz.saf").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The game's own directory: beside the executable in a build tree; in an
// installed layout the shared one under the same prefix: games/ with
// share/games/trialto/ (as the package installs it, in /usr), or bin/ with
// share/trialto/.
static std::string game_directory()
{
    std::string exe = normalise_root(executable_directory());
    if (holds_game_data(exe))
        return exe;
    for (const char *installed : {"../share/games/trialto/", "../share/trialto/"})
        if (holds_game_data(exe + installed))
            return exe + installed;
    return exe;
}

static void build_roots()
{
    data_roots.paths.clear();
    if (const char *user = user_data_directory())
        data_roots.paths.push_back(normalise_root(std::string(user) + "/Trialto/"));
    if (const char *qz = getenv("QZ_HOME"))
        data_roots.paths.push_back(normalise_root(std::string(qz) + "/"));
    else
        data_roots.paths.push_back(game_directory());
    data_roots.built = true;
}

const char *roots(int i)
{
    if (!data_roots.built)
        build_roots();
    if (i < 0 || i >= (int)data_roots.paths.size())
        return nullptr;
    return data_roots.paths[i].c_str();
}

int root_count()
{
    if (!data_roots.built)
        build_roots();
    return (int)data_roots.paths.size();
}

void forget_roots()
{
    data_roots.paths.clear();
    data_roots.built = false;
}

bool find_game_data()
{
    const char *home = roots(0);
    if (home && strlen(home) < data_path_max)
        make_directories(home);
    // A run killed while writing leaves its new file unfinished beside the old one.
    remove_partial_files();
    if (home) {
        // The log takes its file name from a directive passed as its first message.
        std::string directive = std::string("HOLM_LOGFILE=") + home + "lastlog.txt";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
        log_printf(directive.c_str());
#pragma GCC diagnostic pop
    }
    for (int i = 0; roots(i); i++) {
        std::string base = std::string(roots(i)) + "zzzz.saf";
        struct stat st;
        if (stat(base.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

bool open_home()
{
    const char *home = roots(0);
    if (!home || strlen(home) >= data_path_max || !make_directories(home))
        return false;
    return open_folder(home);
}
