/*
 * Turns the race tool's command line into a RaceOptions. answer_arguments first handles the
 * arguments against the option table, and a result of zero or more from it goes straight back to
 * race_main as the exit status. Otherwise apply_all passes each given option to apply, which
 * checks and stores its value, then looks for the needed ones. The first error ends the reading
 * through refuse_arguments, while -1 tells race_main to go on.
 */
#include <cstring>
#include <string>

#include "core/program_options.h"
#include "tools/race/race_runner.h"

namespace
{
// The ranges in these help texts repeat the limits that apply passes to its checks, so change both
// together.
const ProgramOption options[] = {
    {"--track", "NAME", nullptr, "track to race on (needed)"},
    {"--laps", "N", nullptr, "laps of the race, 1 to 100 (needed)"},
    {"--robots", "N", nullptr, "robot riders, 1 to 40 (needed)"},
    {"--skill", "novice|amateur|expert", nullptr, "the robots' skill (needed)"},
    {"--seed", "S", "0", "seed of the race, 0 to 2147483647: the same seed gives the same results"},
    {"--learn", nullptr, nullptr, "half of the robots teach, and the lines learned are saved in the home directory"},
    {"--erode", "X", "0", "strength of the ruts, 0 to 100"},
    {"--demo", "FILE", "none", "record the race to FILE"},
    {"--list-tracks", nullptr, nullptr, "print the tracks of the game data and exit"},
};

const ProgramInfo program{"trialto-race", nullptr,
                          "Race robot riders on a track without a window and print the results.", options};

// The index is the skill number, so "expert" gives 2 and set_up then picks teaching_push[2]; keep
// both orders the same. Matching is case-sensitive, and -1 means no match.
int skill_of(const char *v)
{
    const char *names[] = {"novice", "amateur", "expert"};
    for (int i = 0; i < 3; i++)
        if (strcmp(v, names[i]) == 0)
            return i;
    return -1;
}

// One option with its value; false with the one-line reason.
bool apply(const GivenOption &g, RaceOptions *o, std::string *error)
{
    const std::string a = g.option->name;
    const char *n = g.option->name, *v = g.value;
    long long whole = 0;
    if (a == "--learn")
        o->learn = true;
    else if (a == "--list-tracks")
        o->list_tracks = true;
    else if (a == "--track" || a == "--demo") {
        // An empty name must be refused here: later an empty track counts as not given, and an
        // empty demo name means no recording.
        if (!*v) {
            *error = bad_value(n, v, a == "--track" ? "a track name" : "a file name");
            return false;
        }
        (a == "--track" ? o->track : o->demo) = v;
    } else if (a == "--laps")
        return option_int(n, v, 1, 100, &o->laps, error);
    else if (a == "--robots")
        return option_int(n, v, 1, race_runner_max_robots, &o->robots, error);
    else if (a == "--skill") {
        o->skill = skill_of(v);
        if (o->skill < 0) {
            *error = bad_value(n, v, "novice, amateur or expert");
            return false;
        }
    } else if (a == "--seed") {
        // The upper limit lets start_race cast the seed back to int for the race tick without
        // overflow.
        if (!option_whole_number(n, v, 0, 2147483647LL, &whole, error))
            return false;
        o->seed = static_cast<unsigned>(whole);
    } else if (a == "--erode")
        return option_real_number(n, v, 0, 100, &o->erode, error);
    else {
        *error = "unknown option '" + a + "'"; // in the table, not yet here
        return false;
    }
    return true;
}

bool apply_all(const ParsedArguments &args, RaceOptions *out, std::string *error)
{
    // Filled locally, so a refused command line leaves *out untouched.
    RaceOptions o;
    for (const GivenOption &g : args.given)
        if (!apply(g, &o, error))
            return false;
    // Zero laps or robots and a negative skill stand for "not given"; accepted values start at 1,
    // 1 and 0. Listing tracks needs none of them.
    if (!o.list_tracks && (o.track.empty() || o.laps == 0 || o.robots == 0 || o.skill < 0)) {
        *error = "--track, --laps, --robots and --skill are needed";
        return false;
    }
    *out = o;
    return true;
}
} // namespace

int read_race_command_line(int argc, const char *const *argv, RaceOptions *options, FILE *out, FILE *err)
{
    ParsedArguments args;
    int answered = answer_arguments(program, argc, argv, &args, out, err);
    if (answered >= 0)
        return answered;
    std::string error;
    if (!apply_all(args, options, &error))
        return refuse_arguments(program, error, err);
    return -1;
}
