// trialto-race: a race of robots on a track of the game data, run headless
// as fast as the machine allows; the final results in the results file's
// format on standard output. Same options, same seed: same results.
#pragma once

#include <cstdio>
#include <string>

struct RaceOptions {
    std::string track;
    int laps = 0;
    int robots = 0;
    int skill = -1; // 0 novice, 1 amateur, 2 expert
    unsigned seed = 0;
    bool learn = false;
    double erode = 0;
    std::string demo; // the file the race is recorded to, empty: none
    bool list_tracks = false;
};

inline constexpr int race_runner_max_robots = 40; // the grid's places

// -1 to go on with *options; else the exit status after answering --help or
// --version on `out` (0) or refusing the command line in one line on `err` (2).
int read_race_command_line(int argc, const char *const *argv, RaceOptions *options, FILE *out, FILE *err);
// The whole program: 0 after a race, 2 on a refused command line, 1 on a race
// that could not be set up.
int race_main(int argc, const char *const *argv, FILE *out, FILE *err);
