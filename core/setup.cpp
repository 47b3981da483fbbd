/*
 * Turns the bike setup into "key=value" lines and back. Incoming lines go through read_setup_line,
 * which tries the bike key, then a small table of text keys, then setup_keys; write_setup walks
 * the same setup_keys table, so a setting listed there is both saved and loaded. Reading
 * "stability" also recomputes the derived settings, which makes the order of lines matter. The
 * bike has two states: until set_bike_choices supplies the names only wanted_bike is known,
 * afterwards the index into the choices decides. The overloads without a setup argument work on
 * the global settings record.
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
// One number or choice of the block, in the order the file holds them. The
// stability-derived keys follow "stability", so a file's own values for them
// win over the preset that reading "stability" applies.
struct SetupKey {
    // The text before "=" in a setup line, matched exactly and with case.
    const char *key;
    // Just one of number and choice is set in a row and the other is null; readers and writers
    // test that to pick the value's format.
    NumberSetting BikeSetup::*number;
    ChoiceSetting BikeSetup::*choice;
};

// The member's name doubles as its key: NUMBER(leveling) gives {"leveling", &BikeSetup::leveling,
// nullptr}. Renaming a member therefore changes the key, and setups already saved under the old
// key lose that value.
#define NUMBER(k)                                                                                                      \
    {                                                                                                                  \
#k, &BikeSetup::k, nullptr                                                                                     \
    }
#define CHOICE(k)                                                                                                      \
    {                                                                                                                  \
#k, nullptr, &BikeSetup::k                                                                                     \
    }
const SetupKey setup_keys[] = {
    NUMBER(stability),
    NUMBER(leveling),
    NUMBER(roll_damping),
    NUMBER(roll_limit_angle),
    NUMBER(roll_limit_factor),
    NUMBER(steering_damping),
    NUMBER(steering_strength),
    NUMBER(max_steering_force),
    NUMBER(direct_steering),
    NUMBER(slow_damping_speed),
    NUMBER(slow_damping_factor),
    NUMBER(land_damping_falloff),
    NUMBER(land_damping_factor),
    NUMBER(full_lock_speed),
    NUMBER(restricted_lock_speed),
    NUMBER(restricted_lock),
    CHOICE(arcade),
    CHOICE(front_brake),
    CHOICE(rear_brake),
    CHOICE(stop_wheelies),
    CHOICE(auto_shift),
    CHOICE(auto_dab),
    CHOICE(auto_align),
    CHOICE(sticky_dab),
    CHOICE(reverse_steering),
    CHOICE(lean_indicator),
    NUMBER(auto_clutch_rpms),
    NUMBER(brake_torque),
    NUMBER(rear_brake_torque),
    NUMBER(max_dab_speed),
    NUMBER(front_sprocket_adjustment),
    NUMBER(rear_sprocket_adjustment),
    NUMBER(fork_compression_adjustment),
    NUMBER(fork_slow_compression_adjustment),
    NUMBER(fork_rebound_adjustment),
    NUMBER(fork_slow_rebound_adjustment),
    NUMBER(fork_spring_rate_adjustment),
    NUMBER(fork_preload_adjustment),
    NUMBER(fork_oil_level_adjustment),
    NUMBER(shock_compression_adjustment),
    NUMBER(shock_slow_compression_adjustment),
    NUMBER(shock_rebound_adjustment),
    NUMBER(shock_slow_rebound_adjustment),
    NUMBER(shock_spring_rate_adjustment),
    NUMBER(shock_preload_adjustment),
    NUMBER(rider_yspring),
    NUMBER(rider_ydamping),
    NUMBER(rider_zspring),
    NUMBER(rider_zdamping),
    NUMBER(rider_mass_distribution),
};
#undef NUMBER
#undef CHOICE

// The stability preset: one row per derived setting, columns for stability
// 0, 20, 40, 60, 80 and 100.
struct StabilityRow {
    NumberSetting BikeSetup::*setting;
    // at[i] is the value at stability i * 20, so at[5] belongs to 100.
    double at[6];
};
const StabilityRow stability_rows[] = {
    {&BikeSetup::leveling, {20, 20, 20, 20, 20, 20}},
    {&BikeSetup::roll_damping, {40, 50, 60, 70, 75, 80}},
    {&BikeSetup::roll_limit_angle, {90, 45, 45, 45, 45, 45}},
    {&BikeSetup::roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&BikeSetup::steering_damping, {45, 45, 45, 45, 50, 60}},
    {&BikeSetup::steering_strength, {75, 75, 75, 75, 75, 75}},
    {&BikeSetup::direct_steering, {1, 1, 1, 1, 1, 0.125}},
    {&BikeSetup::max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&BikeSetup::slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&BikeSetup::slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},
    {&BikeSetup::land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&BikeSetup::land_damping_factor, {1, 1.5, 2, 2, 2, 2}},
    {&BikeSetup::full_lock_speed, {10, 10, 10, 10, 10, 10}},
    {&BikeSetup::restricted_lock_speed, {50, 50, 50, 50, 50, 50}},
    {&BikeSetup::restricted_lock, {45, 15, 10, 5, 2.5, 1}},
};

// Setups written before model years were added name four bikes without one.
const char *const old_bike_names[][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// Gives null for an unknown key, which read_setup_line reports as a line that is not its own.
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
    // "12abc" reads as 12. NaN is refused because it compares false with every limit, and *value
    // stays untouched on failure.
    char *end;
    double v = strtod(text, &end);
    if (end == text || std::isnan(v))
        return false;
    *value = v;
    return true;
}
} // namespace

// The member initialisers have already run, so stability is 100 here and the derived settings take
// the last column, for example 0.125 for direct_steering and 1 for restricted_lock.
BikeSetup::BikeSetup()
{
    apply_stability_preset(*this, stability.value);
}

void apply_stability_preset(BikeSetup &setup, double stability)
{
    // Scales 0..100 to a position of 0..5 among the six columns. Stability 50 gives x = 2.5, i = 2
    // and t = 0.5, so roll_damping becomes 60 + (70 - 60) * 0.5 = 65.
    double x = std::clamp(stability * 5 * 0.01, 0.0, 5.0);
    // Stopping at 4 keeps at[i + 1] inside the row; at stability 100, i is 4 and t is 1, which
    // yields at[5] exactly.
    int i = std::clamp((int)std::floor(x), 0, 4);
    double t = x - i;
    for (const StabilityRow &row : stability_rows)
        set_number(setup.*row.setting, row.at[i] + (row.at[i + 1] - row.at[i]) * t);
}

void apply_stability_preset(double stability)
{
    apply_stability_preset(settings.setup, stability);
}

// Tries the wanted bike, then default_bike, then the first name; an empty list leaves the index at
// -1. A fallback does not overwrite wanted_bike, so a later call with a fuller list can still find
// it.
void set_bike_choices(BikeSetup &setup, const std::vector<std::string> &names)
{
    setup.bike.choices = names;
    setup.bike.index = -1;
    if (!select_choice(setup.bike, setup.wanted_bike) && !select_choice(setup.bike, default_bike))
        setup.bike.index = names.empty() ? -1 : 0;
}

bool select_bike(BikeSetup &setup, std::string_view name)
{
    for (auto &old : old_bike_names)
        if (name == old[0])
            name = old[1];
    // Without a catalogue the name cannot be checked, so it is accepted as it is and
    // set_bike_choices settles it later.
    if (setup.bike.choices.empty()) {
        setup.wanted_bike = std::string(name);
        return true;
    }
    // An unknown name leaves wanted_bike as it was.
    if (!select_choice(setup.bike, name))
        return false;
    setup.wanted_bike = std::string(name);
    return true;
}

const char *bike_name(const BikeSetup &setup)
{
    // Before the catalogue is known the wanted name stands in, so saving that early still writes
    // the bike asked for.
    if (setup.bike.choices.empty())
        return setup.wanted_bike.c_str();
    return choice_text(setup.bike).c_str();
}

// True means the key belongs to the setup block, not that its value was usable; a caller can pass
// lines that return false on to other readers.
bool read_setup_line(BikeSetup &setup, const char *key, const char *value)
{
    struct TextKey {
        const char *key;
        TextSetting BikeSetup::*text;
    };
    static const TextKey text_keys[] = {
        {"name", &BikeSetup::name},
        {"number", &BikeSetup::number},
        {"rider_texture", &BikeSetup::rider_texture},
        {"head_texture", &BikeSetup::head_texture},
        {"bike_texture", &BikeSetup::bike_texture},
        {"wheel_texture", &BikeSetup::wheel_texture},
    };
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
    // Text that is no number leaves the setting unchanged.
    if (parse_number(value, &v)) {
        set_number(setup.*k->number, v);
        // The preset is worked out from the value set_number stored, not from the raw v. It
        // overwrites all fifteen derived settings, so lines for them count only when they come
        // after this one.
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
    put_format(s, "name=%s\n", setup.name.value.c_str());
    put_format(s, "number=%s\n", setup.number.value.c_str());
    put_format(s, "rider_texture=%s\n", setup.rider_texture.value.c_str());
    put_format(s, "head_texture=%s\n", setup.head_texture.value.c_str());
    put_format(s, "bike_texture=%s\n", setup.bike_texture.value.c_str());
    put_format(s, "wheel_texture=%s\n", setup.wheel_texture.value.c_str());
    // The table's order puts stability ahead of its derived settings, so reading the output back
    // applies the preset first and then restores individually tuned values.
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
