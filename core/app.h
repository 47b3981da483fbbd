// Process-wide state of the running program: run flags from the command line,
// the view mode, the clocks of the frame loop, controls, and the few seams
// through which code below the race reaches what differs between the game,
// the headless programs and the tools. Lives for the whole run.
#pragma once

#include <functional>
#include <string>

#include "core/bindings.h"
#include "platform/platform.h"

inline constexpr double tick_seconds = 0.0078125; // 1/128 s
inline constexpr int slot_count = 160;
inline constexpr int no_slot = 160;

enum class ViewMode { rider, chase, camera, editor, no_track };

// Set from the command line for this run only.
struct RunFlags {
    bool no_sound = false;
    bool no_mmx = false;
    int debug = 0;
    bool practice = false;
    bool warp = false;
    bool editor = false;
    bool hidden_pause = false;
    bool hidden_hud = false;
    bool record_video = false;
    std::string record_audio; // file name, empty when off
    bool glfinish = false;
    bool print_orientation = false;
    bool accurate_skip = false;
    bool fugly = false;
    bool no_vertex_arrays = false;
    bool learn = false;
    double fake_lag = 0; // seconds
    int fake_loss = 0;   // percent
    int rotate_lineup = 0;
    bool connect_given = false;
    std::string connect_address;
    std::string password;
    std::string start_track;
    std::string demo_file;
    int colour_depth = 16;
    int depth_bits = 16;
    double lock_fps = 0; // 0 = off
    float chase_center[3] = {0, 2.52f, 0.52f};
    int draw_render_stats = 0;
};

// Engine parameters derived from the settings, which the command line may override.
struct EngineParams {
    double terrain_detail = 0.125 / 70;
    int ground_texture_skip = 1;
    int ground_texture_tile = 64;
    double lod_scale = 1;
    double lod_bias = 0;
    int model_texture_skip = 1;
    int texture_compression = 0;
    int roost_frequency = 1000;
    bool reflections = true;
    int erosion_strength = 0; // 1024 = strength 1; 0: no ruts unless "--erode" asks for them
};

// Clock, sleep and input-event queue of the loop. The real one is the platform
// layer; tests put a fake clock behind it to check pacing and event delivery.
struct LoopHost {
    std::function<double()> now;       // seconds
    std::function<void(double)> sleep; // precise sleep, seconds
    std::function<bool(InputEvent *)> next_event;
    std::function<bool(double, InputEvent *)> next_event_before; // stamped no later than the time
};
LoopHost platform_host();

// What the lower layers reach that differs between the programs. Unset
// entries do nothing: the server and the headless tools leave some unset.
struct Seams {
    // The bike step's clock: the race's in the game and the race runner, the
    // scripted ride's in the ride tool, a fixture's in the step tests.
    std::function<int()> race_tick_count;
    std::function<int()> race_start_tick;
    // Whether the bike setup is that of an online race (the game's client).
    std::function<bool()> connected;
    // Status lines at start-up and loading: the game draws a title frame,
    // headless programs only log. False when the window is not visible.
    std::function<bool(const char *text)> draw_status;
    // The out-of-memory exit closes the sound device of the game.
    std::function<void()> close_sound;
    // At exit, in the game: each subsystem adds what it must keep (learned
    // lines, the demo recording, the series standings), the newest first.
    std::function<void()> shutdown_subsystems;
};
extern Seams seams;

struct App {
    RunFlags flags;
    EngineParams engine;
    LoopHost host;
    Window *window = nullptr;

    ViewMode view_mode = ViewMode::rider;
    int viewed_slot = 0;
    int menu_page = -1; // 0 main menu, 16 console
    int last_event_menu_page = -1;
    bool paused = false;
    bool quit = false;
    bool menu_switched = false;
    bool pointer_held = false;

    double previous_frame_time = 0; // wall clock
    double target_time = 0;         // simulation time the ticks catch up with
    double tick_clock = 0;
    double game_clock = 0;
    bool first_frame = true;

    int frame_buckets[8] = {};
    double shortest_step = 1e9;
    double longest_step = 0;

    int lineup[slot_count] = {};
    float controls[control_count] = {};

    int screenshot_counter = 0;
    int draw_width = 0;
    int draw_height = 0;
};
extern App app;

// Drains pending input and lets go of every control (loading must not leave a key held).
void drain_events_and_release_controls();

// Ctrl-C or a TERM signal asks the loop to quit as the close button does, so
// shutdown runs in order and the settings are written.
void install_signal_handlers();
bool quit_requested_by_signal();
