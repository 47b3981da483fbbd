// The server's settings file: the command line's options as "key=value"
// lines (the key is the option without its dashes), read before the command
// line, which overrides it. Blank lines and lines starting with "#" are
// comments; any other line that cannot be used is named and skipped, so a
// typo never stops a club's server.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/program_options.h"
#include "server/server.h"

// trialto-server's name, description and options, for the parse and --help.
ProgramInfo server_program();
std::span<const ProgramOption> server_options();

// One option by name ("laps", "motd", ...); false with a message for an
// unknown name or a bad value.
bool apply_server_option(const std::string &name, const char *value, ServerConfig *config, std::string *error);
// Every line of a settings text; a line that is not used adds "line N: why"
// to problems.
void apply_server_settings(const std::string &text, ServerConfig *config, std::vector<std::string> *problems);
// The same from a file; false when it cannot be read.
bool read_server_settings(const std::string &path, ServerConfig *config, std::vector<std::string> *problems);

// The options of a parsed command line over the settings file that --config
// names (read first, wherever it stands); false with a one-line message for
// a bad value, a settings file that cannot be read, or a race without laps
// or minutes.
bool apply_server_arguments(const ParsedArguments &args, ServerConfig *config, std::string *error);
// Both steps at once, for tests: the parse's message, or the above.
bool parse_server_arguments(int argc, const char *const *argv, ServerConfig *config, std::string *error);
