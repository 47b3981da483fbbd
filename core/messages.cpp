#include "core/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/alloc.h"
#include "core/app.h"
#include "core/config.h"
#include "core/settings.h"
#include "platform/platform.h"

MessageRing messages;
StatusLine status_line;

void clear_messages()
{
    memset(&messages, 0, sizeof messages);
}

void show_message(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    size_t n = strlen(text);
    bool ends_in_newline = n > 0 && text[n - 1] == '\n';
    // A coloured message resets the terminal colour so a log viewed in a
    // terminal does not stay red.
    const char *reset = strchr(text, 27) ? "\x1b[0m" : "";
    log_printf(ends_in_newline ? "%s%s" : "%s%s\n", text, reset);

    char *line = messages.lines[messages.write_index];
    size_t kept = std::min(n, (size_t)message_length - 1);
    memcpy(line, text, kept);
    line[kept] = 0;
    messages.write_index = (messages.write_index + 1) % message_ring_size;
    if (messages.visible < settings.message_lines)
        messages.visible++;
    messages.expiry_time = app.game_clock + 2;
}

const char *message_line(int newest_index)
{
    int i = ((messages.write_index - 1 - newest_index) % message_ring_size + message_ring_size) % message_ring_size;
    return messages.lines[i];
}

void expire_messages(double game_clock)
{
    if (game_clock > messages.expiry_time && messages.visible >= 1) {
        messages.visible--;
        messages.expiry_time = game_clock + 5;
    }
}

// Tools and tests run without the loop's host; the platform clock serves them.
static double status_now()
{
    return app.host.now ? app.host.now() : get_seconds();
}

static std::string cut79(const char *text)
{
    return std::string(text).substr(0, 79);
}

void show_status(const char *text)
{
    // Keys pressed while loading must not act once the game goes on.
    drain_events_and_release_controls();
    if (!seams.draw_status || !seams.draw_status(text))
        return;
    double now = status_now();
    double gap = now - status_line.last_update;
    if (gap > status_line.longest_gap) {
        status_line.longest_gap = gap;
        status_line.gap_text = status_line.previous_text;
    }
    status_line.last_update = now;
    status_line.previous_text = cut79(text);
    status_line.text = cut79(text);
}

void show_status_logged(const char *text)
{
    if (text[0])
        log_printf("%s\n", text);
    status_line.dot_phase = 0;
    show_status(text);
}

void show_progress(const char *text)
{
    double now = status_now();
    if (now - status_line.last_progress < 0.125)
        return;
    static const char *dots[] = {"", ".", "..", "..."};
    char line[128];
    snprintf(line, sizeof line, "%.64s%s", text, dots[status_line.dot_phase]);
    status_line.dot_phase = (status_line.dot_phase + 1) % 4;
    status_line.last_progress = now;
    show_status(line);
}

void show_done(const char *text)
{
    char line[128];
    snprintf(line, sizeof line, "%.64s...done", text);
    show_status(line);
}

double status_gap(std::string *gap_text)
{
    if (gap_text)
        *gap_text = status_line.gap_text;
    return status_line.longest_gap;
}

void reset_status_gap()
{
    status_line.longest_gap = 0;
    status_line.gap_text.clear();
}

namespace
{
// Room for the fatal path itself: given back first, so that writing the
// settings and showing the message do not run out too.
void *fatal_reserve = nullptr;
bool in_fatal_path = false;
} // namespace

void install_out_of_memory_handler()
{
    if (!fatal_reserve)
        fatal_reserve = malloc(1 << 20);
    // A standard container or any other `new` that cannot get memory takes
    // the one fatal path, not a bare terminate.
    std::set_new_handler(fatal_out_of_memory);
}

void fatal_out_of_memory()
{
    free(fatal_reserve);
    fatal_reserve = nullptr;
    std::set_new_handler(nullptr);
    bool again = in_fatal_path; // running out again on the way out
    in_fatal_path = true;
    if (!again) {
        log_printf("Out of virtual memory\n");
        write_config(); // the player's settings are kept
    }
    if (seams.close_sound)
        seams.close_sound();
    if (app.window) {
        close_window(app.window);
        app.window = nullptr;
    }
    message_box("Error", "Out of virtual memory");
    exit(1);
}

namespace
{
struct InternTable {
    const char **strings = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};
InternTable interned;
} // namespace

const char *intern(const char *text)
{
    for (size_t i = 0; i < interned.count; i++)
        if (strcmp(interned.strings[i], text) == 0)
            return interned.strings[i];
    size_t n = strlen(text) + 1;
    char *copy = (char *)allocate_or_die(n);
    memcpy(copy, text, n);
    if (interned.count == interned.capacity) {
        size_t grown = interned.capacity ? interned.capacity * 2 : 16;
        void *more = reallocate(interned.strings, grown * sizeof(char *));
        if (!more)
            return copy; // still a valid copy, just not shared
        interned.strings = (const char **)more;
        interned.capacity = grown;
    }
    interned.strings[interned.count++] = copy;
    return copy;
}
