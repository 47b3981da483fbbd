// Player-visible messages, the full-screen status line used while loading and
// shutting down, the one fatal path, and interned strings.
#pragma once

#include <string>

inline constexpr int message_ring_size = 1000;
inline constexpr int message_length = 256; // 255 characters and the terminator

struct MessageRing {
    char lines[message_ring_size][message_length];
    int write_index;
    int visible;        // newest lines shown by the HUD, up to settings.message_lines
    double expiry_time; // game-clock time at which one visible line goes away
};
extern MessageRing messages;

void clear_messages();
void show_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The i-th newest line (0 the newest).
const char *message_line(int newest_index);
// Called once per frame with the game clock.
void expire_messages(double game_clock);

struct StatusLine {
    std::string text;
    std::string previous_text;
    double last_update;
    double longest_gap;
    std::string gap_text;
    int dot_phase;
    double last_progress;
};
extern StatusLine status_line;

void show_status(const char *text);
void show_status_logged(const char *text);
void show_progress(const char *text);
void show_done(const char *text);
double status_gap(std::string *gap_text);
void reset_status_gap();

[[noreturn]] void fatal_out_of_memory();
// Sends failed `new` (standard containers included) down the fatal path.
void install_out_of_memory_handler();

const char *intern(const char *text);
