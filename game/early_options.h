// Options answered before the game starts: --version and --help need nothing,
// --check-data stops once the game has found its data and its tracks (the
// set-up check of ./play and CI).
#pragma once

#include <string>

enum class EarlyOption { none, version, help, check_data };

// The first of them on the command line (before "--"), or none.
EarlyOption early_option(int argc, const char *const *argv);
// Prints the answer of --version or --help on standard output; returns 0.
int answer_early_option(EarlyOption option);
// The --help text, made from the command line's own option table.
std::string usage_text();
