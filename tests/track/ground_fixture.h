// Small grounds built inside the tests: a temporary track directory, files
// written into it, and a look at the newest player-visible messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "track/ground.h"

struct TrackDir {
    std::filesystem::path path;

    TrackDir()
    {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("trialto_track_" + std::to_string(getpid_for_tests()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TrackDir() { std::filesystem::remove_all(path); }
    TrackDir(const TrackDir &) = delete;
    TrackDir &operator=(const TrackDir &) = delete;

    std::string dir() const { return path.string(); }
    std::string file(const char *name) const { return (path / name).string(); }

    void write(const char *name, const std::string &bytes) const
    {
        std::ofstream out(path / name, std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
    void write(const char *name, const std::vector<uint8_t> &bytes) const
    {
        std::ofstream out(path / name, std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    std::vector<uint8_t> read(const char *name) const
    {
        std::ifstream in(path / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool exists(const char *name) const { return std::filesystem::exists(path / name); }

    static int getpid_for_tests();
};

// True when one of the newest `depth` messages contains the text.
inline bool recent_message(const char *text, int depth = 8)
{
    for (int i = 0; i < depth; i++) {
        const char *line = message_line(i);
        if (line && strstr(line, text))
            return true;
    }
    return false;
}

// Clears the ring so that earlier tests' messages cannot satisfy a check.
inline void forget_messages()
{
    clear_messages();
}

// A "terrain.hf" with the inline ":" samples, row by row, low byte first.
inline std::string inline_heights(int m, float spacing, float lo, float hi, const std::vector<uint16_t> &samples)
{
    char header[128];
    snprintf(header, sizeof header, "%d %g %g %g\n:", m, spacing, lo, hi);
    std::string s = header;
    for (uint16_t v : samples) {
        s.push_back((char)(v & 0xff));
        s.push_back((char)(v >> 8));
    }
    return s;
}

inline std::string ppm(int w, int h, uint8_t value)
{
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    s.append((size_t)w * h * 3, (char)value);
    return s;
}

inline std::string pgm(int w, int h, uint8_t value)
{
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    s.append((size_t)w * h, (char)value);
    return s;
}

// A minimal loadable ground of exponent m: flat inline heights, full-intensity
// shading, two surfaces and a tile map of zeros.
inline void write_small_ground(const TrackDir &d, int m)
{
    int n = (1 << (m + 1)) + 1;
    d.write("terrain.hf", inline_heights(m, 1.0f, 0, 10, std::vector<uint16_t>((size_t)n * n, 0)));
    d.write("shading.ppm", ppm(n, n, 200));
    d.write("tileinfo", std::string("texture @dirt.png\naddtile\ntexture @sand.png\naddtile\n"));
    d.write("tilemap", std::string((size_t)1 << (2 * m), '\0'));
}
