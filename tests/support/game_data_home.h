// Tests on the generated game data of the build tree, seen as the game sees
// it: root 1 is the build tree and the home root an empty directory of the
// test's own, where the log goes too.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/datafile.h"

inline bool game_data_built()
{
    return std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf");
}

// Makes the home directory "/tmp/trialto_<name>_XXXXXX" and points the roots
// at it and at the build tree; returns the home. The caller builds the file
// index once what adds to it (the bike files) is in place.
inline std::string point_roots_at_game_data(const char *name)
{
    std::string pattern = std::string("/tmp/trialto_") + name + "_XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back(0);
    std::string home = mkdtemp(path.data());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The log opens at its first line, which comes after this.
    setenv("HOLM_LOGFILE", (home + "/log.txt").c_str(), 1);
    setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
    reset_data_roots();
    return home;
}

// The same, with the file index built.
inline std::string enter_game_data_home(const char *name)
{
    std::string home = point_roots_at_game_data(name);
    file_list();
    return home;
}

// Frees the index, forgets the roots and removes the home directory.
inline void leave_game_data_home(const std::string &home)
{
    free_index();
    reset_data_roots();
    unsetenv("QZ_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
