// The command-line convention of every Trialto program: one table of options
// from which both the parse and the --help text come, so the two cannot drift
// apart; strict number readers; "--name VALUE" and "--name=VALUE"; "--" ends
// the options. --help and --version are the programs' own, always there.
//
// The help text has the GNU layout (usage line, description, two-space
// indented options) because the manual pages are made from it by help2man.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct ProgramOption {
    const char *name;     // "--laps"
    const char *value;    // the value's name in the help ("N"); null for a switch
    const char *fallback; // the default shown in the help ("3"); null: none shown
    const char *help;     // what it does, lower case, no full stop
};

struct ProgramInfo {
    const char *name;        // "trialto-race"
    const char *operands;    // after "[OPTION]..." in the usage line ("[DEMO-FILE]"); null: none taken
    const char *description; // one line
    std::span<const ProgramOption> options;
};

// One option found on the command line, in the order given.
struct GivenOption {
    const ProgramOption *option;
    const char *value; // null for a switch
};

struct ParsedArguments {
    bool help = false;    // --help (or -h) came first: nothing after it was read
    bool version = false; // the same for --version
    std::vector<GivenOption> given;
    std::vector<const char *> operands;
};

// False with a one-line reason ("unknown option '--bogus'", "missing value
// for --laps") in *error. Stops at --help or --version.
bool parse_arguments(const ProgramInfo &program, int argc, const char *const *argv, ParsedArguments *out,
                     std::string *error);

// Strict numbers: the whole text is the number (an optional sign, no spaces,
// no trailing letters, no hexadecimal), it fits its type and lies in the range.
bool read_whole_number(const char *text, long long low, long long high, long long *out);
bool read_real_number(const char *text, double low, double high, double *out);

// The same with the refusal spelled out: "bad value 'abc' for --riders: a
// whole number from 1 to 160".
bool option_whole_number(const char *option, const char *text, long long low, long long high, long long *out,
                         std::string *error);
bool option_int(const char *option, const char *text, int low, int high, int *out, std::string *error);
bool option_real_number(const char *option, const char *text, double low, double high, double *out, std::string *error);
// "bad value 'TEXT' for OPTION: WANTED"
std::string bad_value(const char *option, const char *text, const std::string &wanted);

// The --help text: "Usage: NAME [OPTION]... OPERANDS", the description, then
// one line per option and --help and --version last.
std::string help_text(const ProgramInfo &program);
// "NAME 0.1 (9baf414)", or "NAME 0.1" without git information.
std::string version_line(const char *name);

// The convention's answers: --help or --version on `out` (0), a refused
// command line as "NAME: why" on `err` (2). Returns -1 when the program is to
// go on with `parsed`.
int answer_arguments(const ProgramInfo &program, int argc, const char *const *argv, ParsedArguments *parsed, FILE *out,
                     FILE *err);
// Prints "NAME: why" on err and returns 2: for a value refused after the parse.
int refuse_arguments(const ProgramInfo &program, const std::string &why, FILE *err);
