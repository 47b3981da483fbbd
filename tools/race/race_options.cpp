/*
 * Turns the command line into a RaceOptions, or into a message saying what is wrong with it. The
 * parser walks the arguments from left to right, tries each against the options that take a value,
 * and hands the value it finds to a checker that stores it in a local copy. The caller's struct is
 * written only once the whole line has passed, so a failed parse leaves it as it was.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/race/race_runner.h"

namespace
{
// The value of `--name VALUE` or `--name=VALUE`; null when the argument is
// another option. Advances `i` past a separate value.
const char *option_value(int argc, const char *const *argv, int *i, const char *name, bool *missing)
{
    size_t n = strlen(name);
    const char *a = argv[*i];
    if (strncmp(a, name, n) != 0)
        return nullptr;
    if (a[n] == '=')
        return a + n + 1;
    // So far the name has matched only as a prefix: `--lapsed` also begins with `--laps` and is
    // turned away here.
    if (a[n] != 0)
        return nullptr;
    if (*i + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*i];
}

bool whole_number(const char *v, long lo, long hi, long *out)
{
    char *end = nullptr;
    long n = strtol(v, &end, 10);
    // strtol stops at the first character it can't use, so a nonzero *end rejects `3x` and `2.5`.
    // An empty string also ends on a terminator and would pass as 0, hence the test of *v.
    if (!*v || *end || n < lo || n > hi)
        return false;
    *out = n;
    return true;
}

bool real_number(const char *v, double *out)
{
    char *end = nullptr;
    double x = strtod(v, &end);
    // strtod reads `nan` and `inf` as numbers, and a NaN would get past the range test in apply,
    // where both comparisons with it are false.
    if (!*v || *end || !std::isfinite(x))
        return false;
    *out = x;
    return true;
}

int skill_of(const char *v)
{
    const char *names[] = {"novice", "amateur", "expert"};
    for (int i = 0; i < 3; i++)
        if (strcmp(v, names[i]) == 0)
            return i;
    return -1;
}

bool fail(std::string *error, const std::string &text)
{
    *error = text + "\n";
    return false;
}

// One option with its value; false with the message when it is bad.
bool apply(const char *name, const char *v, RaceOptions *o, std::string *error)
{
    long n = 0;
    std::string bad = std::string("Bad value '") + v + "' for " + name;
    if (strcmp(name, "--track") == 0) {
        if (!*v)
            return fail(error, bad);
        o->track = v;
    } else if (strcmp(name, "--laps") == 0) {
        if (!whole_number(v, 1, 100, &n))
            return fail(error, bad + " (1 to 100)");
        o->laps = (int)n;
    } else if (strcmp(name, "--robots") == 0) {
        if (!whole_number(v, 1, race_runner_max_robots, &n))
            return fail(error, bad + " (1 to " + std::to_string(race_runner_max_robots) + ")");
        o->robots = (int)n;
    } else if (strcmp(name, "--skill") == 0) {
        o->skill = skill_of(v);
        if (o->skill < 0)
            return fail(error, bad + " (novice, amateur or expert)");
    } else if (strcmp(name, "--seed") == 0) {
        if (!whole_number(v, 0, 2147483647L, &n))
            return fail(error, bad + " (0 to 2147483647)");
        o->seed = (unsigned)n;
    } else if (strcmp(name, "--erode") == 0) {
        double x = 0;
        if (!real_number(v, &x) || x < 0 || x > 100)
            return fail(error, bad + " (0 to 100)");
        o->erode = x;
    } else if (strcmp(name, "--demo") == 0) {
        if (!*v)
            return fail(error, bad);
        o->demo = v;
    }
    return true;
}
} // namespace

const char *race_usage()
{
    return "Usage: trialto-race --track NAME --laps N --robots N --skill novice|amateur|expert\n"
           "                    [--seed S] [--learn] [--erode X] [--demo FILE]\n"
           "       trialto-race --list-tracks\n";
}

bool parse_race_options(int argc, const char *const *argv, RaceOptions *out, std::string *error)
{
    // Each name here needs its branch in apply, which returns true without storing anything for a
    // name it has no branch for.
    static const char *const valued[] = {"--track", "--laps", "--robots", "--skill", "--seed", "--erode", "--demo"};
    RaceOptions o;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--learn") == 0) {
            o.learn = true;
            continue;
        }
        bool known = false, missing = false;
        for (const char *name : valued) {
            const char *v = option_value(argc, argv, &i, name, &missing);
            if (missing)
                return fail(error, std::string("Missing value for ") + name);
            if (!v)
                continue;
            known = true;
            if (!apply(name, v, &o, error))
                return false;
            // option_value may have moved i on to the value, so trying the remaining names would
            // test that value as an option.
            break;
        }
        if (!known)
            return fail(error, std::string("Unknown option '") + argv[i] + "'");
    }
    // The defaults of these four lie outside what apply accepts, so here they still mean "not
    // given".
    if (o.track.empty() || o.laps == 0 || o.robots == 0 || o.skill < 0)
        return fail(error, "--track, --laps, --robots and --skill are needed");
    *out = o;
    return true;
}
