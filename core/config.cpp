#include "core/config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bindings.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"

namespace
{
inline constexpr int server_history_max = 126;

enum class Kind { integer, number, choice, text, map_scale, slots, setup, history, ignored };

// Every config key in the order the file is written; reading looks keys up here.
struct ConfigKey {
    const char *key;
    Kind kind;
    int Settings::*integer;
    NumberSetting Settings::*number;
    ChoiceSetting Settings::*choice;
    TextSetting Settings::*text;
    bool written;
};

#define INTEGER(k)                                                                                                     \
    {                                                                                                                  \
#k, Kind::integer, &Settings::k, nullptr, nullptr, nullptr, true                                               \
    }
#define NUMBER(k)                                                                                                      \
    {                                                                                                                  \
#k, Kind::number, nullptr, &Settings::k, nullptr, nullptr, true                                                \
    }
#define CHOICE(k)                                                                                                      \
    {                                                                                                                  \
#k, Kind::choice, nullptr, nullptr, &Settings::k, nullptr, true                                                \
    }
#define TEXT(k)                                                                                                        \
    {                                                                                                                  \
#k, Kind::text, nullptr, nullptr, nullptr, &Settings::k, true                                                  \
    }
#define SPECIAL(name, kind)                                                                                            \
    {                                                                                                                  \
        name, kind, nullptr, nullptr, nullptr, nullptr, true                                                           \
    }
const ConfigKey config_keys[] = {
    INTEGER(xres),
    INTEGER(yres),
    INTEGER(draw_fps),
    INTEGER(draw_time),
    INTEGER(draw_ping),
    INTEGER(draw_speed),
    INTEGER(spy),
    TEXT(track),
    CHOICE(record),
    CHOICE(skill),
    NUMBER(minutes),
    NUMBER(laps),
    SPECIAL("slot%02d", Kind::slots),
    NUMBER(ghost_fade_distance),
    CHOICE(time_trial_abort),
    SPECIAL("", Kind::setup),
    CHOICE(video_mode),
    TEXT(server_name),
    SPECIAL("server_name_hist%02d", Kind::history),
    NUMBER(ground_detail),
    SPECIAL("ground_texture_distance", Kind::ignored),
    NUMBER(ground_texture_detail),
    CHOICE(ground_texture_dim),
    CHOICE(ground_mipmaps),
    CHOICE(texture_compress),
    {"use_fbo", Kind::choice, nullptr, nullptr, &Settings::use_fbo, nullptr, false},
    CHOICE(render_texture),
    CHOICE(use_shader),
    NUMBER(roost_density),
    NUMBER(reshade_delay),
    CHOICE(lens_flare),
    CHOICE(reflections),
    CHOICE(hide_rider),
    CHOICE(rigid_camera),
    NUMBER(model_detail),
    NUMBER(model_texture_detail),
    NUMBER(fov),
    NUMBER(first_person_height),
    NUMBER(first_person_angle),
    NUMBER(third_person_height),
    NUMBER(third_person_distance),
    NUMBER(volume),
    NUMBER(comp_volume),
    CHOICE(playback_mode),
    INTEGER(billboard_optimize_lookahead),
    INTEGER(message_lines),
    INTEGER(demo_backups),
    SPECIAL("map_scale", Kind::map_scale),
};
#undef INTEGER
#undef NUMBER
#undef CHOICE
#undef TEXT
#undef SPECIAL

const char *const binding_order[] = {
    "throttle_key",     "front_brake_key",   "rear_brake_key", "left_key",    "right_key",
    "clutch_key",       "upshift_key",       "downshift_key",  "dab_key",     "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key",      "step_key",    "rewind_key",
    "skip_key",         "prev_key",          "next_key",       "console_key", "screenshot_key",
};

bool parse_integer(const char *text, int *value)
{
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = (int)v;
    return true;
}

bool parse_number(const char *text, double *value)
{
    char *end;
    double v = strtod(text, &end);
    if (end == text || std::isnan(v))
        return false;
    *value = v;
    return true;
}

// "slot07" -> 7 for a prefix "slot" and count 40; -1 when the key is not one of them.
int numbered_key(const char *key, const char *format, int count)
{
    char name[64];
    for (int i = 0; i < count; i++) {
        snprintf(name, sizeof name, format, i);
        if (strcmp(key, name) == 0)
            return i;
    }
    return -1;
}

// A value the game cannot use keeps the setting as it was; the player hears
// of the line once, in the log and on the screen.
void report_bad_value(const char *key, const char *value, const char *why)
{
    show_message("Bad config line for %s: '%.200s' %s; ignored", key, value, why);
}

void read_keyed_value(const ConfigKey &k, const char *value)
{
    Settings &s = settings;
    int integer;
    double number;
    switch (k.kind) {
    case Kind::integer:
        if (!parse_integer(value, &integer))
            report_bad_value(k.key, value, "is not a whole number");
        else
            s.*k.integer = integer;
        break;
    case Kind::number:
        if (parse_number(value, &number))
            set_number(s.*k.number, number);
        else
            report_bad_value(k.key, value, "is not a number");
        break;
    case Kind::map_scale:
        if (parse_number(value, &number))
            s.map_scale = std::clamp(number, 0.125, 8.0);
        else
            report_bad_value(k.key, value, "is not a number");
        break;
    case Kind::choice:
        if (!select_choice(s.*k.choice, value))
            report_bad_value(k.key, value, "is not one of its choices");
        break;
    case Kind::text:
        set_text(s.*k.text, value);
        break;
    default:
        break;
    }
}

bool is_binding_key(const char *key)
{
    for (const char *b : binding_order)
        if (strcmp(key, b) == 0)
            return true;
    return false;
}

void write_binding(DataStream *s, const char *config_key)
{
    const InputBinding *b = find_binding(config_key);
    if (!b)
        return;
    if (b->axis_name && b->axis_name[0])
        put_format(s, "%s=(%f,%f)%s\n", config_key, b->axis_min, b->axis_max, b->axis_name);
    else if (b->key_name && b->key_name[0])
        put_format(s, "%s=(k)%s\n", config_key, b->key_name);
}

void write_keyed_value(DataStream *s, const ConfigKey &k)
{
    const Settings &st = settings;
    switch (k.kind) {
    case Kind::integer:
        put_format(s, "%s=%d\n", k.key, st.*k.integer);
        break;
    case Kind::number:
        put_format(s, "%s=%f\n", k.key, (st.*k.number).value);
        break;
    case Kind::map_scale:
        put_format(s, "%s=%f\n", k.key, st.map_scale);
        break;
    case Kind::choice:
        put_format(s, "%s=%s\n", k.key, choice_text(st.*k.choice).c_str());
        break;
    case Kind::text:
        put_format(s, "%s=%s\n", k.key, (st.*k.text).value.c_str());
        break;
    case Kind::slots:
        for (int i = 0; i < start_gate_count; i++)
            put_format(s, "slot%02d=%s\n", i, choice_text(st.slots[i]).c_str());
        break;
    case Kind::history:
        for (int i = 0; i < server_history_count; i++)
            put_format(s, "server_name_hist%02d=%s\n", i, st.server_name_hist[i].c_str());
        break;
    case Kind::setup:
        write_setup(s);
        break;
    case Kind::ignored:
        break;
    }
}

// Drops the rest of a line too long for the buffer.
void skip_rest_of_line(DataStream *s)
{
    for (int c; (c = get_byte(s)) >= 0 && c != '\n';)
        ;
}
} // namespace

void read_binding_value(const char *config_key, const char *value)
{
    InputBinding *b = find_binding(config_key);
    if (!b)
        return;
    while (*value == ' ' || *value == '\t')
        value++;
    clear_binding(*b);
    b->axis_max = 1;
    const char *close = strchr(value, ')');
    float lo, hi;
    if (value[0] == '(' && close && sscanf(value, "(%f,%f)", &lo, &hi) == 2 && close[1]) {
        b->axis_min = lo;
        b->axis_max = hi;
        b->axis_name = intern(close + 1);
        return;
    }
    if (strncmp(value, "(k)", 3) == 0)
        value += 3;
    if (value[0])
        b->key_name = intern(value);
}

void read_config_line(const char *key, const char *value)
{
    if (read_setup_line(key, value))
        return;
    if (is_binding_key(key)) {
        read_binding_value(key, value);
        return;
    }
    int i = numbered_key(key, "slot%02d", start_gate_count);
    if (i >= 0) {
        select_choice(settings.slots[i], value);
        return;
    }
    i = numbered_key(key, "server_name_hist%02d", server_history_count);
    if (i >= 0) {
        if (strlen(value) <= server_history_max)
            settings.server_name_hist[i] = value;
        return;
    }
    for (const ConfigKey &k : config_keys) {
        if (k.key[0] && strcmp(k.key, key) == 0) {
            read_keyed_value(k, value);
            return;
        }
    }
}

void read_config_pairs(DataStream *s, void (*use)(const char *key, const char *value))
{
    char line[config_line_max];
    for (;;) {
        long start = data_position(s);
        if (!get_line(s, line, sizeof line))
            break;
        // Counted from the stream, not with strlen: junk may hold zero bytes.
        long got = data_position(s) - start;
        bool whole = got > 0 && line[got - 1] == '\n';
        if (!whole && peek_byte(s) >= 0) {
            // Longer than a config line can be: the rest must not pass for a line of its own.
            skip_rest_of_line(s);
            continue;
        }
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        char *equals = strchr(line, '=');
        if (!equals)
            continue;
        *equals = 0;
        use(line, equals + 1);
    }
}

void read_config_stream(DataStream *s)
{
    read_config_pairs(s, read_config_line);
}

void read_setup_stream(DataStream *s)
{
    read_config_pairs(s, [](const char *key, const char *value) { read_setup_line(key, value); });
}

void read_config()
{
    DataStream *s = open_data("@config", "rb");
    if (!s)
        return;
    read_config_stream(s);
    close_data(s);
}

void write_config_stream(DataStream *s)
{
    for (const ConfigKey &k : config_keys)
        if (k.written)
            write_keyed_value(s, k);
    for (const char *b : binding_order)
        write_binding(s, b);
}

bool write_config_checked()
{
    DataStream *s = begin_whole_file("@config");
    if (!s)
        return false;
    write_config_stream(s);
    return finish_whole_file(s);
}

void write_config()
{
    write_config_checked();
}
