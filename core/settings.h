// The player's settings: one record holding every setting the config file
// stores, each with its menu label, range or choice list and default, all
// declared in core/settings.def.
// Defaults are in place from program start; read_config overlays the file.
#pragma once

#include <algorithm>
#include <string>

#include "core/setting.h"
#include "core/setup.h"

inline constexpr int start_gate_count = 40;
inline constexpr int server_history_count = 16;
inline constexpr const char *default_server_host = "localhost";

struct Settings {
#define SETTING_INTEGER(name, default_value, help) int name = default_value;
#define SETTING_TOGGLE(name, default_value, command, feature, help) int name = default_value;
#define SETTING_REAL(name, default_value, min, max, help) double name = default_value;
#define SETTING_NUMBER(name, label, default_value, step, min, max, page, help)                                         \
    NumberSetting name{label, default_value, step, min, max, help};
#define SETTING_CHOICE(name, label, default_index, flags, page, help, ...)                                             \
    ChoiceSetting name{label, {__VA_ARGS__}, default_index, help};
#define SETTING_TEXT(name, label, default_value, max_length, page, help)                                               \
    TextSetting name{label, default_value, max_length, help};
#define SETTING_GATES(name, key_format, help) ChoiceSetting name[start_gate_count];
#define SETTING_SETUP(name, help) BikeSetup name;
#define SETTING_HISTORY(name, key_format, max_length, help) std::string name[server_history_count];
#include "core/settings.def"

    Settings();
};

// The one settings record of the program.
extern Settings settings;

// clamp_map_scale and the like: a plain number brought into its row's range.
#define SETTING_REAL(name, default_value, min, max, help)                                                              \
    inline double clamp_##name(double v)                                                                               \
    {                                                                                                                  \
        return std::clamp(v, min, max);                                                                                \
    }
#include "core/settings.def"

// The graphics presets: four columns of values for thirteen graphics settings.
inline constexpr int graphics_preset_count = 4;
inline constexpr int graphics_preset_custom = -1;
const char *graphics_preset_name(int column); // "Custom" for graphics_preset_custom
void apply_graphics_preset(int column);
// The column every graphics setting matches, or graphics_preset_custom.
int current_graphics_preset();
