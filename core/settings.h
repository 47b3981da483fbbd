// The player's settings: one record holding every setting the config file
// stores, each with its menu label, range or choice list and default.
// Defaults are in place from program start; read_config overlays the file.
#pragma once

#include <string>

#include "core/setting.h"
#include "core/setup.h"

inline constexpr int start_gate_count = 40;
inline constexpr int server_history_count = 16;
inline constexpr const char *default_server_host = "localhost";

struct Settings {
    int xres = 640;
    int yres = 480;
    int draw_fps = 0;
    int draw_time = 0;
    int draw_ping = 1;
    int draw_speed = 0;
    int spy = 0;
    TextSetting track{"Track", "zaroviruru", 1023};
    ChoiceSetting record{"Record Demo", {"No", "Yes"}, 0};
    ChoiceSetting skill{"Robot Skill", {"Novice", "Amateur", "Expert"}, 0};
    NumberSetting minutes{"Minutes", 0, 1, 0, 60};
    NumberSetting laps{"Laps", 5, 1, 0, 50};
    ChoiceSetting slots[start_gate_count];
    NumberSetting ghost_fade_distance{"Ghost Fade Distance", 10, 1, 0, 40};
    ChoiceSetting time_trial_abort{"Backing Up Aborts Attempt", {"No", "Yes"}, 1};
    // The list is rebuilt from the display's modes at start-up.
    ChoiceSetting video_mode{"Video Mode", {"Default Fullscreen", "Windowed"}, 0};
    TextSetting server_name{"Server", default_server_host, 127};
    std::string server_name_hist[server_history_count];

    NumberSetting ground_detail{"Ground Geometric Detail", 70, 1, 0, 100};
    NumberSetting ground_texture_detail{"Ground Texture Levels", 9, 1, 0, 10};
    ChoiceSetting ground_texture_dim{
        "Ground Texture Resolution", {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"}, 1};
    ChoiceSetting ground_mipmaps{"Enable Ground Mipmaps", {"No", "Yes"}, 1};
    ChoiceSetting texture_compress{"Compress Textures", {"No", "Yes", "Always"}, 0};
    ChoiceSetting use_fbo{"Use Framebuffer Objects", {"No", "Yes"}, 1};
    ChoiceSetting render_texture{"Terrain Rendering Method",
                                 {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"},
                                 0};
    ChoiceSetting use_shader{"Use Shader Programs", {"No", "Yes"}, 1};
    NumberSetting model_detail{"Model Geometric Detail", 50, 1, 0, 100};
    NumberSetting model_texture_detail{"Model Texture Detail", 9, 1, 0, 10};
    NumberSetting roost_density{"Roost Density", 1000, 10, 0, 1000};
    NumberSetting reshade_delay{"Reshade Delay", 8, 1, 0, 20};
    ChoiceSetting lens_flare{"Enable Lens Flares", {"No", "Yes"}, 1};
    ChoiceSetting reflections{"Enable Reflections", {"No", "Yes"}, 1};
    ChoiceSetting hide_rider{"Hide 1st Person Rider", {"No", "Yes"}, 0};
    ChoiceSetting rigid_camera{"Rigid 3rd person camera", {"No", "Yes"}, 0};
    NumberSetting fov{"Field Of View", 110, 1, 10, 170};
    NumberSetting first_person_height{"1st Person Height", 0, 0.03125, 0, 1};
    NumberSetting first_person_angle{"1st Person Angle", 0, 1, 0, 40};
    NumberSetting third_person_height{"3rd Person Height", 5, 1, 0, 20};
    NumberSetting third_person_distance{"3rd Person Distance", 10, 1, 5, 40};
    NumberSetting volume{"Volume", 10, 1, 0, 10};
    NumberSetting comp_volume{"Competitor Volume", 8, 1, 0, 10};
    ChoiceSetting playback_mode{"Playback Mode", {"Playback Only", "Race Against"}, 0};
    int billboard_optimize_lookahead = 8;
    int message_lines = 5;
    int demo_backups = 0;
    double map_scale = 1;

    BikeSetup setup;

    Settings();
};

// The one settings record of the program.
extern Settings settings;

// The graphics presets: four columns of values for thirteen graphics settings.
inline constexpr int graphics_preset_count = 4;
inline constexpr int graphics_preset_custom = -1;
const char *graphics_preset_name(int column); // "Custom" for graphics_preset_custom
void apply_graphics_preset(int column);
// The column every graphics setting matches, or graphics_preset_custom.
int current_graphics_preset();
