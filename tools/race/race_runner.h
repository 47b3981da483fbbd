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
};

inline constexpr int race_runner_max_robots = 40; // the grid's places

// False with a message in `error` for a missing, unknown or bad option.
bool parse_race_options(int argc, const char *const *argv, RaceOptions *out, std::string *error);
const char *race_usage();
// The whole program: 0 after a race, 1 on bad options or a race that could
// not be set up.
int race_main(int argc, const char *const *argv, FILE *out, FILE *err);
