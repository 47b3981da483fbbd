/*
 * Keeps a bike setup as key=value lines and derives a group of its settings from one stability
 * value. Tables expanded from core/setup.def tie each key to a member of BikeSetup, so reading and
 * writing share the same names. A bike name read before the list of bikes is there waits in
 * wanted_bike until set_bike_choices looks it up. The order of lines matters when reading: a
 * stability line recomputes the derived settings, so only derived values that come after it
 * survive.
 */
#include "core/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "core/settings.h"

namespace
{
// One number or choice of the block, in the order the file holds them.
struct SetupKey {
    const char *key;
    NumberSetting BikeSetup::*number;
    ChoiceSetting BikeSetup::*choice;
};

// Each entry has exactly one of the two member pointers set; readers test one of them to tell a
// number from a choice.
const SetupKey setup_keys[] = {
#define SETUP_NUMBER(name, ...) {#name, &BikeSetup::name, nullptr},
#define SETUP_DERIVED(name, ...) {#name, &BikeSetup::name, nullptr},
#define SETUP_CHOICE(name, ...) {#name, nullptr, &BikeSetup::name},
#include "core/setup.def"
};

struct TextKey {
    const char *key;
    TextSetting BikeSetup::*text;
};

const TextKey text_keys[] = {
#define SETUP_TEXT(name, ...) {#name, &BikeSetup::name},
#include "core/setup.def"
};

// The stability preset: one row per derived setting, columns for stability
// 0, 20, 40, 60, 80 and 100.
struct StabilityRow {
    NumberSetting BikeSetup::*setting;
    // Column i belongs to stability 20 * i. A row given fewer than six values would be filled up
    // with zeros.
    double at[6];
};
const StabilityRow stability_rows[] = {
#define SETUP_DERIVED(name, label, default_value, step, min, max, page, position, physics, help, ...)                  \
    {&BikeSetup::name, {__VA_ARGS__}},
#include "core/setup.def"
};

// Setups written before model years were added name four bikes without one.
const char *const old_bike_names[][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

const SetupKey *find_setup_key(const char *key)
{
    for (const SetupKey &k : setup_keys)
        if (strcmp(k.key, key) == 0)
            return &k;
    return nullptr;
}

// A number as "%f" reads it: leading white space, then a number; false when there is none.
bool parse_number(const char *text, double *value)
{
    // strtod leaves end at text when it finds no number. Text after a number is ignored, so
    // "12abc" reads as 12.
    char *end;
    double v = strtod(text, &end);
    if (end == text || std::isnan(v))
        return false;
    *value = v;
    return true;
}
} // namespace

BikeSetup::BikeSetup()
{
    // Members are initialised before this body runs, so the derived settings start out in step
    // with the initial stability.
    apply_stability_preset(*this, stability.value);
}

void apply_stability_preset(BikeSetup &setup, double stability)
{
    double x = std::clamp(stability * 5 * 0.01, 0.0, 5.0);
    // Stopping at 4 keeps at[i + 1] inside the row. Stability 50 gives x = 2.5, i = 2 and t = 0.5,
    // halfway between the columns for 40 and 60; 100 gives i = 4 and t = 1, the last column.
    int i = std::clamp((int)std::floor(x), 0, 4);
    double t = x - i;
    for (const StabilityRow &row : stability_rows)
        set_number(setup.*row.setting, row.at[i] + (row.at[i + 1] - row.at[i]) * t);
}

void apply_stability_preset(double stability)
{
    apply_stability_preset(settings.setup, stability);
}

void set_bike_choices(BikeSetup &setup, const std::vector<std::string> &names)
{
    setup.bike.choices = names;
    // The old index belonged to the old list. The wanted bike is tried first, then the default,
    // then the first entry; wanted_bike itself is not changed, so a later list that has it can
    // still select it.
    setup.bike.index = -1;
    if (!select_choice(setup.bike, setup.wanted_bike) && !select_choice(setup.bike, default_bike))
        setup.bike.index = names.empty() ? -1 : 0;
}

bool select_bike(BikeSetup &setup, std::string_view name)
{
    for (auto &old : old_bike_names)
        if (name == old[0])
            name = old[1];
    // Without a list the name cannot be checked, so it is remembered and accepted.
    if (setup.bike.choices.empty()) {
        setup.wanted_bike = std::string(name);
        return true;
    }
    // A name not in the list leaves wanted_bike unchanged.
    if (!select_choice(setup.bike, name))
        return false;
    setup.wanted_bike = std::string(name);
    return true;
}

const char *bike_name(const BikeSetup &setup)
{
    // Lets write_setup keep the name that was read even if no list of bikes was ever set.
    if (setup.bike.choices.empty())
        return setup.wanted_bike.c_str();
    return choice_text(setup.bike).c_str();
}

// The result says whether the key is known, not whether the value was taken: a refused choice or
// an unreadable number still returns true.
bool read_setup_line(BikeSetup &setup, const char *key, const char *value)
{
    if (strcmp(key, "bike") == 0) {
        select_bike(setup, value);
        return true;
    }
    for (const TextKey &k : text_keys) {
        if (strcmp(key, k.key) == 0) {
            set_text(setup.*k.text, value);
            return true;
        }
    }
    const SetupKey *k = find_setup_key(key);
    if (!k)
        return false;
    if (k->choice) {
        select_choice(setup.*k->choice, value);
        return true;
    }
    double v;
    if (parse_number(value, &v)) {
        set_number(setup.*k->number, v);
        if (k->number == &BikeSetup::stability)
            apply_stability_preset(setup, setup.stability.value);
    }
    return true;
}

bool read_setup_line(const char *key, const char *value)
{
    return read_setup_line(settings.setup, key, value);
}

void write_setup(const BikeSetup &setup, DataStream *s)
{
    put_format(s, "bike=%s\n", bike_name(setup));
    for (const TextKey &k : text_keys)
        put_format(s, "%s=%s\n", k.key, (setup.*k.text).value.c_str());
    // Derived settings are written as lines of their own, in table order. "%f" keeps six decimals,
    // so finer differences are lost.
    for (const SetupKey &k : setup_keys) {
        if (k.number)
            put_format(s, "%s=%f\n", k.key, (setup.*k.number).value);
        else
            put_format(s, "%s=%s\n", k.key, choice_text(setup.*k.choice).c_str());
    }
}

void write_setup(DataStream *s)
{
    write_setup(settings.setup, s);
}
