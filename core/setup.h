// The bike setup block: the chosen bike, the rider's name, number and
// graphics, and every setup adjustment. It lives in the config file and can
// also be saved to and read from "@setups/" files. What the values do to a
// bike is the simulation's business; this is only their storage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/setting.h"

struct DataStream;

inline constexpr const char *default_bike = "yz250f(2017)";

struct BikeSetup {
    // The choices are the bike catalogue's model names (set_bike_choices);
    // until they are known the wanted name is kept and selected later.
#define SETUP_BIKE(name_, label, help)                                                                                 \
    ChoiceSetting name_{label, {}, -1, help};                                                                          \
    std::string wanted_bike = default_bike;
#define SETUP_TEXT(name_, label, default_value, max_length, help)                                                      \
    TextSetting name_{label, default_value, max_length, help};
#define SETUP_NUMBER(name_, label, default_value, step, min, max, page, position, physics, note, help)                 \
    NumberSetting name_{label, default_value, step, min, max, help};
#define SETUP_DERIVED(name_, label, default_value, step, min, max, page, position, physics, help, ...)                 \
    NumberSetting name_{label, default_value, step, min, max, help};
#define SETUP_CHOICE(name_, label, default_index, page, position, physics, help, ...)                                  \
    ChoiceSetting name_{label, {__VA_ARGS__}, default_index, help};
#include "core/setup.def"

    // Applies the stability preset to the derived numbers.
    BikeSetup();
};

// Writes the fifteen stability-derived settings (leveling to restricted_lock)
// from a stability of 0..100, interpolating between the rows every 20.
void apply_stability_preset(BikeSetup &setup, double stability);
void apply_stability_preset(double stability); // the settings' own setup

// The bike catalogue's model names, in catalogue order; selects the wanted bike.
void set_bike_choices(BikeSetup &setup, const std::vector<std::string> &names);
// Maps the four old names without a year to their 2008 models, then selects
// the bike (or remembers it while the catalogue is not known yet). False when
// the catalogue is known and does not hold the name.
bool select_bike(BikeSetup &setup, std::string_view name);
const char *bike_name(const BikeSetup &setup);

// One key of the setup block; false when the key is not one of them.
bool read_setup_line(BikeSetup &setup, const char *key, const char *value);
bool read_setup_line(const char *key, const char *value); // the settings' own setup
void write_setup(const BikeSetup &setup, DataStream *stream);
void write_setup(DataStream *stream);
