/*
 * Builds the timing gates text from track_gates and writes it to the track's directory as one
 * block. Sections follow the order in which the reader in track/gates.cpp takes them, and empty
 * ones are left out. Barrier names are not kept in the start gates, so they come from the statue
 * list, which must still be loaded.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "track/gates.h"
#include "track/statue.h"

static void append(std::string &s, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void append(std::string &s, const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    s += buffer;
}

static bool same_name(const char *a, const char *b)
{
    return a && strcmp(a, b) == 0;
}

// The reader tells the three names apart by place alone, so an absent one needs a word to hold its
// position.
static const char *written_name(const char *name)
{
    return name ? name : "null";
}

static void append_start_gate(std::string &s, const StartGate &g)
{
    append(s, "[%f %f %f] %f", g.position[0], g.position[1], g.position[2], g.heading);
    // Without a valid statue index there are no names to look up, and only the numbers are
    // written.
    if (g.object < 0 || g.object >= statues.count) {
        s += "\n";
        return;
    }
    const Statue &b = statues.items[g.object];
    // The reader fills in the defaults, so names can be left out only when all three match; one
    // different name makes the line carry all of them.
    if (same_name(b.model_name, start_gate_default_model) && same_name(b.texture_name, start_gate_default_texture) &&
        same_name(b.shape_name, start_gate_default_shape))
        s += "\n";
    else
        append(s, " %s %s %s\n", written_name(b.model_name), written_name(b.texture_name), written_name(b.shape_name));
}

static void append_list(std::string &s, const char *header, const int *entries, int count)
{
    if (count == 0)
        return;
    s += header;
    // Entries go out with gate_no_switch still added, which keeps the switch points through a
    // reload.
    for (int i = 0; i < count; i++)
        append(s, "%d ", entries[i]);
    s += "\n";
}

std::string gates_file_text()
{
    const TrackGates &g = track_gates;
    std::string s;
    if (g.start_count > 0) {
        s += "startinggate:\n";
        for (int i = 0; i < g.start_count; i++)
            append_start_gate(s, g.start[i]);
    }
    if (g.checkpoint_count > 0) {
        s += "checkpoints:\n";
        for (int i = 0; i < g.checkpoint_count; i++) {
            const TimingGate &c = g.checkpoints[i];
            append(s, "%f ", c.radius);
            append(s, "[%f %f %f]", c.position[0], c.position[1], c.position[2]);
            append(s, " [%f %f %f]\n", c.direction[0], c.direction[1], c.direction[2]);
        }
    }
    append_list(s, "firstlap:\n", g.laps, g.first_count);
    append_list(s, "normallap:\n", g.laps + g.first_count, g.normal_count);
    return s;
}

bool write_timing_gates(const char *track_dir)
{
    std::string name = std::string("@") + track_dir + "/timing_gates";
    DataStream *out = begin_whole_file(name.c_str());
    if (!out) {
        show_message("Can't open 'timing_gates'\n");
        return false;
    }
    std::string text = gates_file_text();
    put_block(out, text.data(), text.size());
    return finish_whole_file(out);
}
