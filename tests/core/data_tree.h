// A throw-away home and game directory for one test, with QZ_HOME and
// XDG_DATA_HOME pointing into it and the data roots rebuilt.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/datafile.h"

struct DataTree {
    std::filesystem::path dir;
    std::filesystem::path home; // root 0: XDG_DATA_HOME/Trialto
    std::filesystem::path game; // root 1: QZ_HOME

    DataTree()
    {
        char pattern[] = "/tmp/trialto_data_XXXXXX";
        dir = mkdtemp(pattern);
        home = dir / "xdg" / "Trialto";
        game = dir / "game";
        std::filesystem::create_directories(game);
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        setenv("QZ_HOME", game.c_str(), 1);
        reset_data_roots();
    }
    ~DataTree()
    {
        reset_data_roots();
        unsetenv("QZ_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static void write(const std::filesystem::path &path, const std::string &bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static void write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
    {
        write(path, std::string(bytes.begin(), bytes.end()));
    }
    static std::string read(const std::filesystem::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Everything left in a stream, byte by byte.
inline std::string read_all(DataStream *s)
{
    std::string out;
    for (int c; (c = get_byte(s)) >= 0;)
        out += (char)c;
    return out;
}
