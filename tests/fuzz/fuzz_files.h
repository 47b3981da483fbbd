// Readers that take a file name, not bytes: the input is written to a file in
// a directory of this process's own, made on first use and reused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/datafile.h"

inline std::string fuzz_directory()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/trialto_fuzz_XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            abort();
        return std::string(made) + "/";
    }();
    return dir;
}

// Writes the bytes to NAME (which may hold one directory level) inside the
// fuzz directory and returns its path.
inline std::string fuzz_file(const char *name, const uint8_t *data, size_t size)
{
    std::string path = fuzz_directory() + name;
    size_t slash = path.rfind('/');
    mkdir(path.substr(0, slash).c_str(), 0700);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    return path;
}

// Points the game's roots at the fuzz directory, so that "@" names in the
// input (a sound table's recordings, say) find the files written here.
inline void fuzz_root()
{
    static bool done = [] {
        setenv("QZ_HOME", fuzz_directory().c_str(), 1);
        setenv("XDG_DATA_HOME", (fuzz_directory() + "home").c_str(), 1);
        reset_data_roots();
        return true;
    }();
    (void)done;
}
