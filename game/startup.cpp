// Start-up in its fixed order, then the loop, then shutdown in its fixed order.
// Each step is one function; a step whose subsystem is not built yet calls a
// seam (core/app.h) that the subsystem fills when it exists.
#include "game/startup.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/game_sound.h"
#include "core/alloc.h"
#include "core/app.h"
#include "core/command_line.h"
#include "core/config.h"
#include "core/console.h"
#include "core/datafile.h"
#include "core/menu.h"
#include "core/messages.h"
#include "core/rider_controls.h"
#include "core/settings.h"
#include "core/setup.h"
#include "core/version.h"
#include "editor/editor_draw.h"
#include "editor/editor_game.h"
#include "game/early_options.h"
#include "game/online.h"
#include "game/seam_check.h"
#include "race/race.h"
#include "race/results.h"
#include "race/telemetry.h"
#include "render/bike_files.h"
#include "render/console_game.h"
#include "render/frame_capture.h"
#include "render/gl_caps.h"
#include "render/hud.h"
#include "render/hud_panels.h"
#include "render/menu_draw.h"
#include "render/menu_game.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/texture.h"
#include "replay/demo.h"
#include "replay/race_erosion.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/bike_catalogue.h"
#include "sim/rider.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/ground.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "ui/main_loop.h"
#include "ui/track_setup.h"

namespace
{
void build_video_modes()
{
    ChoiceSetting &vm = settings.video_mode;
    vm.choices = {"Default Fullscreen", "Windowed"};
    const DisplayMode *modes = display_modes();
    if (!modes)
        return;
    for (const DisplayMode *m = modes; m->width || m->height || m->bits; m++) {
        if (m->bits != modes[0].bits)
            continue;
        char text[32];
        snprintf(text, sizeof text, "%dx%d", m->width, m->height);
        vm.choices.push_back(text);
    }
}

void set_start_defaults()
{
    reset_bindings();
    reset_fixed_keys();
    select_bike(settings.setup, default_bike);
    apply_stability_preset(settings.setup.stability.value);
    apply_graphics_preset(0);
}

int parse_arguments(int argc, char **argv)
{
    derive_engine_params(settings, app.engine);
    std::string errors;
    int status = parse_command_line(argc, argv, app.flags, app.engine, settings, errors);
    fputs(errors.c_str(), stderr);
    return status;
}

Window *open_game_window()
{
    const std::string &mode = choice_text(settings.video_mode);
    int depth = app.flags.colour_depth;
    if (mode == "Windowed")
        return open_window("Trialto", settings.xres, settings.yres, depth, 0, app.flags.depth_bits, 0, 0);
    int w = 0, h = 0;
    if (mode != "Default Fullscreen")
        sscanf(mode.c_str(), "%dx%d", &w, &h);
    return open_window("Trialto", w, h, depth | window_fullscreen, 0, app.flags.depth_bits, 0, 0);
}

void bind_input(InputBinding &b)
{
    resolve_binding(app.window, b);
}

void bind_inputs()
{
    for (auto &c : control_bindings)
        bind_input(c.input);
    for (auto &b : action_bindings)
        bind_input(b);
    name_fixed_keys(app.window);
    open_menu_pointer(app.window);
}

void close_inputs()
{
    for (auto &c : control_bindings)
        if (c.input.axis)
            close_axis(c.input.axis), c.input.axis = nullptr;
    for (auto &b : action_bindings)
        if (b.axis)
            close_axis(b.axis), b.axis = nullptr;
    end_capture();
    close_menu_pointer();
    close_editor_input();
}

// Until the display pictures are loaded, frames and status lines show the
// clear colour; then the title screen with the status text.
bool draw_status_frame(const char *text)
{
    int w, h;
    if (!app.window || !begin_frame(app.window, &w, &h))
        return false;
    set_viewport(w, h);
    clear_screen();
    draw_status_screen(text, w, h);
    swap_frame(app.window);
    return true;
}

// Keeps the window answering while the file index is built: pending events
// are dropped and a splash frame is drawn at most every 1/16 s.
void keep_splash_alive()
{
    static double last_splash = -1;
    drain_events_and_release_controls();
    double now = app.host.now();
    if (now - last_splash < 1.0 / 16)
        return;
    last_splash = now;
    draw_status_frame("");
}

void build_bike_catalogue()
{
    std::vector<std::string> names;
    for (int i = 0; i < bike_model_count(); i++)
        names.push_back(bike_model_at(i).model_name);
    set_bike_choices(settings.setup, names);
}

void call(const std::function<void()> &f)
{
    if (f)
        f();
}

// Textures and models live by track generation: a new track starts one, the
// race reset lets the old one go, and the freed ground gives its textures back.
void install_texture_lifetimes()
{
    ground_seams.texture_memory = [] { return texture_state.memory_used; };
    race_seams.release_unused = [] {
        show_message("%d MB texture memory used", (int)(texture_state.memory_used >> 20));
        delete_textures(false);
        delete_models(false);
    };
    ground_seams.release_texture = release_texture;
}

void bring_up_renderer()
{
    init_gl_caps();
    log_printf("GL_VENDOR: %s\n", gl_caps.vendor);
    log_printf("GL_RENDERER: %s\n", gl_caps.renderer);
    log_printf("GL_VERSION: %s\n", gl_caps.version);
    log_printf("GL_EXTENSIONS: %s\n", gl_caps.extensions);
    init_screen_state(app.flags.fugly);
    init_terrain_renderer(); // the ground loaded from now on gets its render state
    init_scene_renderer();
    load_hud();
    seams.draw_status = draw_status_frame;
    install_menus(); // after the track catalogue and the file index
    install_texture_lifetimes();
    install_editor(app.window);
    install_track_setup({.texture_generations = true, .scenery_render = true}); // before the first track loads
}

void fill_race_seams()
{
    seams.connected = [] { return false; }; // until the network client is up
    race_seams.capture_telemetry = capture_telemetry;
    install_race_clock();
}

// A track named on the command line that is not installed ends the run
// before a window opens, naming the tracks there are.
bool start_track_is_known()
{
    if (app.flags.start_track.empty())
        return true;
    scan_tracks();
    std::string problem = unknown_track_message(app.flags.start_track);
    fputs(problem.c_str(), stderr);
    return problem.empty();
}

// The track named by --track, else the configured one.
std::string choose_start_track()
{
    std::string dir = app.flags.start_track.empty() ? settings.track.value : app.flags.start_track;
    if (dir.empty())
        dir = "zaroviruru";
    select_track(dir);
    return dir;
}

// One robot rides the start track behind the main menu; a track named on the
// command line is there to be ridden, so the player takes the first gate; a
// demo named there rides with only its own riders, so it can be skipped and
// rewound as from the menu.
void start_first_race(const std::string &track)
{
    for (int &code : app.lineup)
        code = lineup_empty;
    if (app.flags.demo_file.empty())
        app.lineup[0] = app.flags.start_track.empty() ? lineup_robot : lineup_human;
    if (app.flags.connect_given || track.empty())
        return;
    reset_race(app.lineup, !app.flags.demo_file.empty(), false, 0, 1000, settings.skill.index);
}

// --check-data: the data was found; its file index must hold tracks.
int check_game_data()
{
    file_list();
    int tracks = scan_tracks();
    printf("Trialto %s: game data in %s, %d tracks\n", program_version(), roots(root_count() - 1), tracks);
    if (tracks == 0)
        fputs("No tracks found\n", stderr);
    free_index();
    close_log();
    return tracks > 0 ? 0 : 1;
}

void shut_down_race()
{
    destroy_race_bikes();
    release_track_for_game();
    destroy_physics_world();
}

void shut_down()
{
    call(seams.shutdown_subsystems);
    close_console();
    shut_down_race();
    show_status_logged("Freeing memory (1)");
    show_status_logged("Closing input devices");
    close_inputs();
    show_status_logged("Closing audio");
    close_video();
    close_game_sound();
    show_status_logged("Writing config files");
    write_config();
    show_status_logged("Freeing memory (2)");
    show_status_logged("Freeing memory (3)");
    show_status_logged("Freeing file list");
    free_index();
    show_status_logged("Freeing memory (4)");
    show_status_logged("Deleting textures");
    release_hud();
    delete_textures(true);
    show_status_logged("Deleting models");
    delete_models(true);
    delete_programs();
    seams.draw_status = nullptr; // the window goes next
    if (app.window)
        close_window(app.window);
    app.window = nullptr;
    close_log();
    allocation_report();
    app.host.sleep(1);
}
} // namespace

int start_game(int argc, char **argv)
{
    install_signal_handlers();
    install_out_of_memory_handler();
    if (only_open_home(argc, argv))
        return (open_home(), 0);
    EarlyOption early = early_option(argc, argv);
    if (early == EarlyOption::version || early == EarlyOption::help)
        return answer_early_option(early);
    clear_messages();
    app.host = platform_host();
    if (!find_game_data()) {
        // A game that cannot start says so in its exit status too.
        message_box("Problem starting Trialto", "Can't find game data\n");
        return 1;
    }
    log_printf("Trialto version %s\n", program_version());
    if (early == EarlyOption::check_data)
        return check_game_data();
    for (auto &h : settings.server_name_hist)
        h.clear();
    build_video_modes();
    set_start_defaults();
    read_config();
    if (parse_arguments(argc, argv) != 0)
        return 1;
    if (app.flags.connect_given)
        app.flags.start_track.clear(); // the server decides the track
    if (!start_track_is_known())
        return 1;
    app.window = open_game_window();
    if (!app.window)
        return 1;
    keep_splash_alive();
    set_index_progress(keep_splash_alive);
    file_list();
    set_index_progress(nullptr);
    build_bike_catalogue();
    if (scan_tracks(keep_splash_alive) == 0) {
        fputs("No tracks found\n", stderr);
        close_window(app.window);
        app.window = nullptr;
        return 1;
    }
    std::string track = choose_start_track();
    open_game_sound(app.window); // a failed open leaves the game silent
    init_results();              // series and results; the menus take the series list
    bring_up_renderer();
    install_bike_files();
    bind_inputs();
    create_physics_world();
    fill_race_seams();
    init_replay();
    init_erosion();
    init_robots();
    install_online();
    app.view_mode = ViewMode::no_track;
    start_first_race(track);
    // A demo named on the command line is there to be watched, not hidden
    // behind the main menu.
    bool watching = !app.flags.demo_file.empty() && track_is_loaded();
    connect_from_command_line();
    app.menu_page = app.flags.connect_given || watching ? -1 : 0;
    log_unset_seams(); // every subsystem is up: what is still unset does nothing
    return game_ready;
}

void stop_game()
{
    shut_down();
}

int run_game(int argc, char **argv)
{
    int status = start_game(argc, argv);
    if (status != game_ready)
        return status;
    run_main_loop();
    stop_game();
    return 0;
}
