// The command line: tunes one run. Errors are written to `errors` (the caller
// prints them on standard error) and make the parse return 1.
#pragma once

#include <string>
#include <vector>

#include "core/program_options.h"

// The window sizes --width and --height accept (they are written to the config).
inline constexpr int window_side_min = 200;
inline constexpr int window_side_max = 16384;

struct RunFlags;
struct EngineParams;
struct Settings;

// Engine parameters from the settings read from the config file; the command
// line then overrides some of them for this run.
void derive_engine_params(const Settings &s, EngineParams &engine);

// 0 on success, 1 on an error. `--bikes` notices and values clamped into range
// also go to `errors` without failing.
int parse_command_line(int argc, const char *const *argv, RunFlags &flags, EngineParams &engine, Settings &s,
                       std::string &errors);

// True when the only argument is --open-home (handled before anything else).
bool only_open_home(int argc, const char *const *argv);

// The options in the order the parse tries them, with their values, defaults
// and help: the --help text is made from them.
std::vector<ProgramOption> command_line_options();

// Puts an address first in the server-name history unless it already is.
void push_server_history(Settings &s, const std::string &address);
