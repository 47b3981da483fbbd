// Runs trialto-ride in-process (the same function as the tool's main) on
// scripts written to a temporary directory, and reads its CSV back.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct RideRow {
    double t, x, y, z, speed, rpm;
    int bike, gear;
    double lean, fork, shock;
    int crashed;
};

struct RideRun {
    int status = 0;
    std::vector<RideRow> rows;
    std::string err; // standard error of the run
};

// A file in the test's temporary directory holding the text; returns its path.
std::string write_temp_file(const std::string &name, const std::string &text);
// Arguments after the program name, separated by spaces (no quoting needed).
RideRun run_ride(const std::vector<std::string> &args);
// True when the generated game data holds the default track.
bool default_track_present();

inline constexpr const char *default_track = "zaroviruru";
inline constexpr const char *stock_bike = "450sxf(2018)";
