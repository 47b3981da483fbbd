// Pieces of the log file exposed for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LogTarget {
    std::string name; // empty: no log file
    std::string mode; // fopen mode
    bool directive;   // the first text was the "HOLM_LOGFILE=" directive
};

// Decides where the log goes from the first logged text and the environment
// (HOLM_LOGFILE, HOLM_LOGFILE_FLAGS; null when unset).
LogTarget choose_log_target(const char *first_text, const char *env_file, const char *env_flags);
// "[h:mm:ss.hh] " for a clock reading in milliseconds.
void format_log_stamp(char *buffer, size_t size, int64_t ms);
// Closes the log and lets the next line decide again.
void reset_log();
// Logs one of the layer's own errors as "Error: <text>".
void log_error(const char *text);
