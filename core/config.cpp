/*
 * Turns "key=value" lines into settings, input bindings and the bike setup, and writes them back.
 * One table, built from the settings list, drives both directions: an entry ties a key to a kind
 * and, unless it is retired, to a member of Settings, and a switch on the kind parses or prints
 * the value. Reading splits a stream into pairs and offers each to the setup reader, then the
 * bindings, then the table, stopping at the first taker. Values go straight into the global
 * settings, so a later usable line for the same table key wins. Writing walks the table, then the
 * bindings.
 */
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
enum class Kind { integer, real, number, choice, text, gates, setup, history, retired };

// Every config key in the order the file is written; reading looks keys up
// here. The gates and the history stand for one numbered key each.
struct ConfigKey {
    const char *key; // a printf format for the numbered keys
    // Says which member pointer below is set. The others stay null, so code must branch on the
    // kind before it follows one.
    Kind kind;
    int Settings::*integer = nullptr;
    double Settings::*real = nullptr;
    NumberSetting Settings::*number = nullptr;
    ChoiceSetting Settings::*choice = nullptr;
    TextSetting Settings::*text = nullptr;
    ChoiceSetting (Settings::*gates)[start_gate_count] = nullptr;
    std::string (Settings::*history)[server_history_count] = nullptr;
    BikeSetup Settings::*setup = nullptr;
    // The range is filled in for the real kind alone, and max_length for the history alone.
    double min = 0, max = 0;
    size_t max_length = 0;
    int flags = 0;
};

// The list is included with each macro expanding to one table row, so its order is also the order
// of the written file. The setup row has an empty key because its lines are recognised by
// read_setup_line, not by name here.
const ConfigKey config_keys[] = {
#define SETTING_INTEGER(name, ...) {.key = #name, .kind = Kind::integer, .integer = &Settings::name},
#define SETTING_TOGGLE(name, ...) {.key = #name, .kind = Kind::integer, .integer = &Settings::name},
#define SETTING_REAL(name, default_value, lo, hi, help)                                                                \
    {.key = #name, .kind = Kind::real, .real = &Settings::name, .min = lo, .max = hi},
#define SETTING_NUMBER(name, ...) {.key = #name, .kind = Kind::number, .number = &Settings::name},
#define SETTING_CHOICE(name, label, default_index, flags_, ...)                                                        \
    {.key = #name, .kind = Kind::choice, .choice = &Settings::name, .flags = flags_},
#define SETTING_TEXT(name, ...) {.key = #name, .kind = Kind::text, .text = &Settings::name},
#define SETTING_GATES(name, key_format, help) {.key = key_format, .kind = Kind::gates, .gates = &Settings::name},
#define SETTING_SETUP(name, help) {.key = "", .kind = Kind::setup, .setup = &Settings::name},
#define SETTING_HISTORY(name, key_format, max_length_, help)                                                           \
    {.key = key_format, .kind = Kind::history, .history = &Settings::name, .max_length = max_length_},
#define SETTING_RETIRED(key_) {.key = key_, .kind = Kind::retired},
#include "core/settings.def"
};

// Serves both as the set of keys read as bindings and as the order they are written in.
const char *const binding_order[] = {
    "throttle_key",     "front_brake_key",   "rear_brake_key", "left_key",    "right_key",
    "clutch_key",       "upshift_key",       "downshift_key",  "dab_key",     "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key",      "step_key",    "rewind_key",
    "skip_key",         "prev_key",          "next_key",       "console_key", "screenshot_key",
};

bool parse_integer(const char *text, int *value)
{
    char *end;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    long v = strtol(text, &end, 10);
    // Where long is 64 bits, 3000000000 parses without ERANGE and is stopped by the INT_MAX test.
    // Text after the digits is tolerated: "12abc" gives 12.
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = (int)v;
    return true;
}

bool parse_number(const char *text, double *value)
{
    char *end;
    double v = strtod(text, &end);
    // NaN has to stop here because it compares false with both limits and would pass through
    // std::clamp unchanged. Infinity is let through, so "1e999" for a real setting ends up at its
    // maximum.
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
        // Comparing with the formatted name accepts just the spelling that is written: with
        // "slot%02d", "slot07" matches and "slot7" does not.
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
    // The quoted value is cut at 200 bytes, since a config line can be far longer than a message
    // should be.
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
    case Kind::real:
        if (parse_number(value, &number))
            s.*k.real = std::clamp(number, k.min, k.max);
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
    // Retired keys end here, so an old file that still holds them loads without a complaint.
    default:
        break;
    }
}

// One of the gates or history entries; false when the key is not one of them.
bool read_numbered_value(const ConfigKey &k, const char *key, const char *value)
{
    if (k.kind == Kind::gates) {
        int i = numbered_key(key, k.key, start_gate_count);
        if (i >= 0)
            select_choice((settings.*k.gates)[i], value);
        // True means the key belongs to this entry, even if the value was not accepted, so the
        // caller stops searching.
        return i >= 0;
    }
    int i = numbered_key(key, k.key, server_history_count);
    // An entry longer than max_length is dropped whole rather than cut, and the old one stays.
    if (i >= 0 && strlen(value) <= k.max_length)
        (settings.*k.history)[i] = value;
    return i >= 0;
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
    // An axis takes precedence over a key when both names are set. A binding with neither gets no
    // line.
    if (b->axis_name && b->axis_name[0])
        put_format(s, "%s=(%f,%f)%s\n", config_key, b->axis_min, b->axis_max, b->axis_name);
    else if (b->key_name && b->key_name[0])
        put_format(s, "%s=(k)%s\n", config_key, b->key_name);
}

// "slot07=Human" for a key format "slot%02d".
void put_numbered(DataStream *s, const char *format, int i, const char *value)
{
    char key[64];
    snprintf(key, sizeof key, format, i);
    put_format(s, "%s=%s\n", key, value);
}

void write_keyed_value(DataStream *s, const ConfigKey &k)
{
    const Settings &st = settings;
    switch (k.kind) {
    case Kind::integer:
        put_format(s, "%s=%d\n", k.key, st.*k.integer);
        break;
    case Kind::number:
        // "%f" keeps six decimals, so 0.1234567 comes back as 0.123457 after a write and a read.
        put_format(s, "%s=%f\n", k.key, (st.*k.number).value);
        break;
    case Kind::real:
        put_format(s, "%s=%f\n", k.key, st.*k.real);
        break;
    case Kind::choice:
        put_format(s, "%s=%s\n", k.key, choice_text(st.*k.choice).c_str());
        break;
    case Kind::text:
        put_format(s, "%s=%s\n", k.key, (st.*k.text).value.c_str());
        break;
    case Kind::gates:
        for (int i = 0; i < start_gate_count; i++)
            put_numbered(s, k.key, i, choice_text((st.*k.gates)[i]).c_str());
        break;
    case Kind::history:
        for (int i = 0; i < server_history_count; i++)
            put_numbered(s, k.key, i, (st.*k.history)[i].c_str());
        break;
    case Kind::setup:
        write_setup(st.*k.setup, s);
        break;
    // Nothing is written, so a retired key disappears from the file at the next write.
    case Kind::retired:
        break;
    }
}

// Drops the rest of a line too long for the buffer.
void skip_rest_of_line(DataStream *s)
{
    // A negative byte ends the loop too, which matters when the overlong line is the last one and
    // has no newline.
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
    // Cleared first so that no part of the previous binding survives; an empty value therefore
    // leaves the input unbound.
    clear_binding(*b);
    b->axis_max = 1;
    const char *close = strchr(value, ')');
    float lo, hi;
    // All parts must be present, including a name after the bracket. "(-1,1)wheel" gives the range
    // -1 to 1 and the axis "wheel", while "(k)space" fails the scan and is handled as a key below.
    if (value[0] == '(' && close && sscanf(value, "(%f,%f)", &lo, &hi) == 2 && close[1]) {
        b->axis_min = lo;
        b->axis_max = hi;
        // The value points into the reader's line buffer, which the next line overwrites, so the
        // name is interned instead of kept as that pointer.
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
    for (const ConfigKey &k : config_keys) {
        if (k.kind == Kind::gates || k.kind == Kind::history) {
            // One entry covers many keys, so a miss must go on to the next entry instead of ending
            // the search.
            if (read_numbered_value(k, key, value))
                return;
        } else if (k.key[0] && strcmp(k.key, key) == 0) {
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
        // No newline but more bytes to come means the line was cut. A last line that merely lacks
        // its newline has nothing after it and is still used.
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
        // Both strings lie in the line buffer and are valid only during the call. "a=b=c" arrives
        // as "a" and "b=c".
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
    // Read-only settings are still accepted from the file but are left out when it is written.
    for (const ConfigKey &k : config_keys)
        if (!(k.flags & setting_read_only))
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
    // Success is known only here, once the whole file has been finished.
    return finish_whole_file(s);
}

void write_config()
{
    write_config_checked();
}
