// The console's commands: one table in the order the command word is tried,
// and the commands that work on settings, display switches, setups, demos,
// the track and files.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/game_sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/console.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/setup.h"
#include "net/client.h"
#include "race/race.h"
#include "render/hud_panels.h"
#include "render/menu_game.h"
#include "render/terrain.h"
#include "replay/demo.h"
#include "sim/setup.h"
#include "track/camera.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "ui/console_internal.h"
#include "ui/menu_pages.h"

namespace
{
// whole: the word and nothing after it; prefix: the line begins with the
// word; word: white space may come before it and must follow it.
enum class Match { whole, prefix, word };

// One row of the command table. run gets the text after the word, possibly empty but not null, and
// returns false to have the line treated as not handled.
struct ConsoleCommand {
    const char *word;
    Match match;
    bool (*run)(const char *arguments);
};

// Multiplying by this turns degrees into radians: 90 * degrees is about 1.5708.
constexpr double degrees = M_PI / 180;
constexpr const char *outgoing_folder = "@outgoing/";
constexpr const char *closing_word = "namefile ";

bool viewed_slot_has_bike()
{
    return slot_has_bike(app.viewed_slot);
}

void show_switch(const char *feature, bool on)
{
    if (on)
        show_message("%.60s ON", feature);
    else
        show_message("%.60s OFF", feature);
}

// For switches kept as int: any non-zero value becomes 0, and 0 becomes 1.
bool flip(int &value, const char *feature)
{
    value = !value;
    show_switch(feature, value != 0);
    return true;
}

bool flip(bool &value, const char *feature)
{
    value = !value;
    show_switch(feature, value);
    return true;
}

// "%d" and "%f" arguments: a value that does not parse leaves the old one.
void scan_int(const char *arguments, int &value)
{
    int v;
    if (sscanf(arguments, "%d", &v) == 1)
        value = v;
}

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have.
const char *skip_space(const char *s)
{
    while (*s && std::isspace((unsigned char)*s))
        s++;
    return s;
}

// "@setups/" + name within the 1023 characters of a game name.
std::string setup_file(const std::string &name)
{
    // The prefix takes 8 characters of the limit; an overlong name is cut silently rather than
    // refused.
    return (std::string("@setups/") + name).substr(0, config_line_max - 1);
}

bool track_info(const char *)
{
    save_track_info();
    return true;
}

bool render_stats(const char *)
{
    app.flags.draw_render_stats = 1;
    reset_render_stats_max();
    return true;
}

bool toggle_graph(const char *)
{
    return flip(console.suspension_graph, "Suspension graph");
}

bool billboard_window(const char *arguments)
{
    // Without a number the setting stays, so the bare command simply shows the current value.
    scan_int(arguments, settings.billboard_optimize_lookahead);
    show_message("Billboard optimization window is now %d", settings.billboard_optimize_lookahead);
    return true;
}

bool pipe(const char *arguments)
{
    if (!tune_viewed_pipe(arguments))
        return false;
    show_message("Pipe updated");
    return true;
}

bool demo_name(const char *arguments)
{
    // Only the first word counts: "namedemo final run" passes "final", and no word at all passes
    // an empty name.
    const char *start = skip_space(arguments);
    const char *end = start;
    while (*end && !std::isspace((unsigned char)*end))
        end++;
    std::string name(start, end);
    name_demo(name.c_str()); // answers with its own message
    return true;
}

bool aim_camera(const char *arguments)
{
    // Returning false here makes the line count as unhandled, while a wrong argument further down
    // is answered with the usage and counts as handled.
    if (!viewed_slot_has_bike())
        return false;
    float yaw, pitch;
    // Both angles are needed; with only one the camera is left as it was.
    if (sscanf(arguments, "%f %f", &yaw, &pitch) != 2) {
        show_message("Usage: camangle <yaw> <pitch>");
        return true;
    }
    free_camera.yaw = (float)(yaw * degrees);
    free_camera.pitch = (float)(pitch * degrees);
    free_camera.yaw_rate = 0; // the camera stops turning too
    free_camera.pitch_rate = 0;
    show_message("Camera aimed");
    return true;
}

bool field_of_view(const char *arguments)
{
    double v;
    if (sscanf(arguments, "%lf", &v) != 1) {
        show_message("Usage: fov <degrees>");
        return true;
    }
    set_number(settings.fov, v);
    show_message("fov set");
    return true;
}

// Bucket k counts frames shorter than 2^k ticks: about 128 >> k frames a second.
bool frame_histogram(const char *)
{
    std::string text;
    for (int k = 0; k < 8; k++) {
        char pair[32];
        snprintf(pair, sizeof pair, "%d=%d ", 128 >> k, app.frame_buckets[k]);
        text += pair;
        // Showing a bucket also empties it, so each call reports the frames counted since the call
        // before.
        app.frame_buckets[k] = 0;
    }
    show_message("%s", text.c_str());
    return true;
}

bool force_reload(const char *)
{
    // Only leaves a request; load_track clears it once a load has succeeded.
    current_track.reload_requested = true;
    show_message("Track will be reloaded on next restart");
    return true;
}

// The setup is applied in both cases: a half-read file still changed values.
bool read_setup(const char *arguments)
{
    std::string name = console_file_argument(arguments);
    // An empty name skips open_data and is reported like a file that cannot be opened.
    DataStream *in = name.empty() ? nullptr : open_data(setup_file(name).c_str(), "rb");
    if (!in) {
        show_message("Error reading setup");
    } else {
        read_setup_stream(in);
        close_data(in);
        fill_graphics_lists(); // the graphics lists of the bike the setup chose
        show_message("Setup updated");
    }
    local_rider_changed();
    // The bike takes the new settings at once only while the local rider's own slot is the one in
    // view.
    if (app.viewed_slot == race.local_slot && viewed_slot_has_bike())
        apply_settings(slot_bike(race.local_slot));
    return true;
}

bool write_setup_file(const char *arguments)
{
    std::string name = console_file_argument(arguments);
    DataStream *out = name.empty() ? nullptr : begin_whole_file(setup_file(name).c_str());
    if (!out) {
        show_message("Error writing setup");
        return true;
    }
    write_setup(out);
    // A full disk must not pass for a saved setup.
    bool written = finish_whole_file(out);
    show_message(written ? "Setup written" : "Error writing setup");
    return true;
}

// A leading "." would reach the folder itself, its parent or hidden files.
bool valid_send_name(const std::string &name)
{
    // An empty name passes this check and is turned down later, when send_file opens the file.
    // "lap_1.txt" passes; "a/b" fails on the slash, which keeps the name inside the outgoing
    // folder.
    return (name.empty() || name[0] != '.') && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum((unsigned char)c) || c == '_' || c == '.';
           });
}

bool send_file(const char *arguments)
{
    // Only leading white space is dropped. A trailing space stays in the name and makes
    // valid_send_name refuse it.
    std::string name = skip_space(arguments);
    if (!valid_send_name(name)) {
        show_message("Filename may only contain alphanumeric characters, '_' or '.'");
        return true;
    }
    // The name is appended to both strings, so the longer one sets the limit. "@outgoing/" has 10
    // characters and "namefile " has 9, so with the terminating zero the name may have at most
    // data_path_max - 11.
    size_t longest = std::max(strlen(outgoing_folder), strlen(closing_word));
    if (longest + name.size() + 1 > data_path_max) {
        show_message("Filename too long");
        return true;
    }
    // There is room for one transfer only. The old one is stopped before the new file is opened,
    // so it is gone even if that open fails.
    if (console.sending.file) {
        close_console();
        show_message("Stopping previous transfer");
    }
    // An empty name would open the folder itself.
    DataStream *file = name.empty() ? nullptr : open_data((outgoing_folder + name).c_str(), "rb");
    if (!file) {
        show_message("Can't open file");
        return true;
    }
    // Offline nothing could ever send it: the file is not kept open and no
    // transfer is claimed.
    if (!is_connected()) {
        close_data(file);
        show_message("Not connected to server");
        return true;
    }
    // From here console.sending holds the stream, so this function must not close it. For
    // "lap.txt" the closing line is "namefile lap.txt".
    console.sending.file = file;
    console.sending.closing_line = closing_word + name;
    send_reliable({item_command, 0, "sendfile", {}, {}});
    show_message("Sending file");
    return true;
}

// Compares byte by byte after lowering each one, so "PNG" is found in "roost.png".
bool contains_ignoring_case(const std::string &text, const std::string &part)
{
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
    return it != text.end();
}

bool list_files(const char *arguments)
{
    std::string pattern = skip_space(arguments);
    file_list(); // builds the index on first use
    for (int i = 0; i < index_entry_count(); i++) {
        char entry[2 * data_path_max + 8];
        describe_entry(i, entry, sizeof entry);
        if (pattern.empty() || contains_ignoring_case(entry, pattern))
            show_message("%s", entry);
    }
    return true;
}

bool message_lines(const char *arguments)
{
    scan_int(arguments, settings.message_lines);
    show_message("Maximum showing messages is now %d", settings.message_lines);
    return true;
}

bool demo_backups(const char *arguments)
{
    // Works on a copy so that the setting is changed through set_demo_backups alone; without a
    // number the current count is passed on.
    int count = settings.demo_backups;
    scan_int(arguments, count);
    set_demo_backups(count); // answers with its own message
    return true;
}

bool map_scale(const char *arguments)
{
    double v;
    // "nan" parses as a number, and since every ordering comparison with it is false, a range
    // check cannot be relied on to catch it. It is refused here and the old scale stays.
    if (sscanf(arguments, "%lf", &v) == 1 && !std::isnan(v))
        settings.map_scale = clamp_map_scale(v);
    show_message("Map scale set to %f", settings.map_scale);
    return true;
}

// A plain sum of the vertex heights, not multiplied by any cell area. Without a ground the count
// is 0 and the answer is 0. It adds in double because the largest field, exponent 10, has 2049 *
// 2049 = 4198401 vertices, too many for a float sum to stay accurate.
bool height_sum(const char *)
{
    double sum = 0;
    long count = terrain.heights ? (long)terrain.side * terrain.side : 0;
    for (long i = 0; i < count; i++)
        sum += terrain.heights[i];
    show_message("%f\n", sum);
    return true;
}

bool toggle_decals(const char *)
{
    flip(console.hide_decals, "Hide decals");
    // Without a ground only the switch changes.
    if (terrain.heights)
        refresh_whole_terrain(terrain); // the decals drawn or left out
    return true;
}

// The first row that matches wins, so order matters. A prefix row also takes longer words:
// "pipeline" would run pipe with "line" as its arguments, so a new command that begins with an
// earlier prefix word must stand above that row. A whole row does not match if even a space
// follows the word.
const ConsoleCommand commands[] = {
    {"savetrackinfo", Match::whole, track_info},
    {"renderstats", Match::whole, render_stats},
    {"togglegraph", Match::whole, toggle_graph},
    {"bbopt", Match::prefix, billboard_window},
    {"pipe", Match::prefix, pipe},
    {"namedemo", Match::prefix, demo_name},
    {"camangle", Match::prefix, aim_camera},
    {"fov", Match::prefix, field_of_view},
    {"fpshist", Match::prefix, frame_histogram},
    {"forcereload", Match::whole, force_reload},
    {"readsetup", Match::prefix, read_setup},
    {"writesetup", Match::prefix, write_setup_file},
    {"addkey", Match::whole, add_key_command},
    {"deletekey", Match::whole, delete_key_command},
    {"rmkey", Match::whole, delete_key_command},
    {"clearkeys", Match::whole, clear_keys_command},
    {"listkeys", Match::whole, list_keys_command},
    {"readkeys", Match::prefix, read_keys_command},
    {"writekeys", Match::prefix, write_keys_command},
    {"togglekeycam", Match::whole, toggle_key_camera_command},
// The display switches of core/settings.def, each its own command.
#define SETTING_TOGGLE(name, default_value, command, feature, help)                                                    \
    {command, Match::whole, [](const char *) { return flip(settings.name, feature); }},
#include "core/settings.def"
    {"sendfile", Match::word, send_file},
    {"listfiles", Match::word, list_files},
    {"messagelines", Match::word, message_lines},
    {"demobackups", Match::word, demo_backups},
    {"mapscale", Match::word, map_scale},
    {"hfvol", Match::whole, height_sum},
    {"toggledecals", Match::whole, toggle_decals},
};

// The arguments of the command if the text is it, else null.
const char *match_command(const ConsoleCommand &c, const char *text)
{
    // The result points into text itself. A command without arguments therefore yields a pointer
    // to the terminating zero, which is different from the null that means no match.
    size_t n = strlen(c.word);
    switch (c.match) {
    case Match::whole:
        return strcmp(text, c.word) == 0 ? text + n : nullptr;
    case Match::prefix:
        return strncmp(text, c.word, n) == 0 ? text + n : nullptr;
    case Match::word: {
        // "  listfiles png" yields " png", with the space left for the command to skip, while
        // "listfilesx" is no match.
        const char *start = skip_space(text);
        if (strncmp(start, c.word, n) != 0)
            return nullptr;
        char next = start[n];
        return next == 0 || std::isspace((unsigned char)next) ? start + n : nullptr;
    }
    }
    return nullptr;
}
} // namespace

std::string console_file_argument(const char *arguments)
{
    std::string name = skip_space(arguments);
    // White space inside the name is kept: " my setup " becomes "my setup". The empty test must
    // come first, because back() on an empty string is undefined.
    while (!name.empty() && std::isspace((unsigned char)name.back()))
        name.pop_back();
    return name;
}

bool run_console_command(const char *command)
{
    // The search ends at the first match even if that command returns false; later rows are not
    // tried. The caller cannot tell a command that declined from an unknown word.
    for (const ConsoleCommand &c : commands)
        if (const char *arguments = match_command(c, command))
            return c.run(arguments);
    return false;
}
