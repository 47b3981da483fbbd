// The config file "@config" in the home directory: every setting, the
// twenty input bindings and the bike setup block as "key=value" lines.
// Read once at start-up, written once at shutdown.
#pragma once

struct DataStream;

inline constexpr int config_line_max = 1024; // 1023 bytes and the terminator

// Reads "@config" if it exists; a missing file leaves every setting as it is.
void read_config();
// Writes "@config" through a temporary file renamed over the old one, so a
// failed write leaves the previous file whole. A failure is not reported.
void write_config();
// The same, telling whether the file was written.
bool write_config_checked();

// The same on a stream, for the console and for tests.
void read_config_stream(DataStream *stream);
void write_config_stream(DataStream *stream);
// A bike setup file ("readsetup"): every pair goes to read_setup_line.
void read_setup_stream(DataStream *stream);
// Calls use for every "key=value" line of at most 1023 bytes (the key is
// everything before the first "=", the value loses trailing CR and LF).
// Lines without "=" and longer lines are skipped.
void read_config_pairs(DataStream *stream, void (*use)(const char *key, const char *value));
// One "key=value" pair; unknown keys and unusable values are ignored.
void read_config_line(const char *key, const char *value);
// Parses a binding value ("name", "(k)name" or "(min,max)axis").
void read_binding_value(const char *config_key, const char *value);
