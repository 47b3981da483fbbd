// screenshot [--track DIR] [--riders N] [--skill 0|1|2] [--ticks N] [--watch SLOT] [--distance FT]
//            [--height FT] [--fov DEGREES] [--view chase|rider|camera] OUTPUT.png [WIDTH HEIGHT]
// Writes one frame of the game to a PNG: the track loaded through the game's
// loaders with the renderer set up, a race reset with the player in the first
// grid place and robots beside him, a few ticks for the suspension to settle,
// and the chase view behind the player drawn by the game's scene code with the
// heads-up display over it, in a window (Xvfb will do). The robots ride, so
// with --ticks past the start and --watch on a robot the picture is of the
// race. Game data comes from QZ_HOME or beside the executable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/settings.h"
#include "formats/image.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/bike_files.h"
#include "render/gl_caps.h"
#include "render/hud.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/texture.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"
#include "ui/track_setup.h"

namespace
{

struct Options {
    std::string track = "zaroviruru";
    int riders = 8;
    int ticks = 128;
    const char *output = nullptr;
    int width = 1024, height = 576;
    ViewMode view = ViewMode::chase;
    int watch = -1; // the slot viewed; -1 is the player
};

bool parse(int argc, char **argv, Options *o)
{
    std::vector<const char *> plain;
    for (int i = 1; i < argc; i++) {
        bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--track") == 0 && has_value)
            o->track = argv[++i];
        else if (strcmp(argv[i], "--riders") == 0 && has_value)
            o->riders = atoi(argv[++i]);
        else if (strcmp(argv[i], "--skill") == 0 && has_value)
            settings.skill.index = atoi(argv[++i]);
        else if (strcmp(argv[i], "--ticks") == 0 && has_value)
            o->ticks = atoi(argv[++i]);
        else if (strcmp(argv[i], "--watch") == 0 && has_value)
            o->watch = atoi(argv[++i]);
        else if (strcmp(argv[i], "--distance") == 0 && has_value)
            settings.third_person_distance.value = atof(argv[++i]);
        else if (strcmp(argv[i], "--height") == 0 && has_value)
            settings.third_person_height.value = atof(argv[++i]);
        else if (strcmp(argv[i], "--fov") == 0 && has_value)
            settings.fov.value = atof(argv[++i]);
        else if (strcmp(argv[i], "--view") == 0 && has_value) {
            const char *v = argv[++i];
            if (strcmp(v, "rider") == 0)
                o->view = ViewMode::rider;
            else if (strcmp(v, "camera") == 0)
                o->view = ViewMode::camera, select_track_camera(0);
            else if (strcmp(v, "chase") != 0)
                return false;
        } else if (argv[i][0] == '-')
            return false;
        else
            plain.push_back(argv[i]);
    }
    if (plain.size() != 1 && plain.size() != 3)
        return false;
    o->output = plain[0];
    if (plain.size() == 3)
        o->width = atoi(plain[1]), o->height = atoi(plain[2]);
    return o->riders >= 1 && o->riders <= 40 && settings.skill.index >= 0 && settings.skill.index <= 2 &&
           o->watch >= -1 && o->watch < o->riders && o->ticks >= 0 && o->width >= 16 && o->height >= 16 &&
           o->width <= 4096 && o->height <= 4096;
}

// The game's own order: renderer first, so that the ground and the bikes
// loaded by the reset get their textures and models.
bool start_race(const Options &o)
{
    init_gl_caps();
    init_screen_state(false);
    init_terrain_renderer();
    init_scene_renderer();
    install_track_setup({.scenery_render = true}); // roost and scenery with the track
    install_bike_files();
    file_list();
    load_hud(); // before the reset, so the track's map is loaded for it
    if (scan_tracks() == 0 || !select_track(o.track)) {
        fprintf(stderr, "screenshot: no track %s\n", o.track.c_str());
        return false;
    }
    create_physics_world();
    init_robots(); // or the robots stand at the gate
    int lineup[slot_count] = {};
    lineup[0] = lineup_human;
    for (int i = 1; i < o.riders; i++)
        lineup[i] = lineup_robot;
    if (!reset_race(lineup, false, false, 0, 1000, settings.skill.index)) {
        fprintf(stderr, "screenshot: the race on %s did not start\n", o.track.c_str());
        return false;
    }
    for (int i = 0; i < o.ticks; i++)
        race_tick();
    return true;
}

bool draw_and_write(Window *window, const Options &o)
{
    int w = o.width, h = o.height;
    if (!begin_frame(window, &w, &h) || w != o.width || h != o.height) {
        fprintf(stderr, "screenshot: the window is %dx%d, not %dx%d\n", w, h, o.width, o.height);
        return false;
    }
    Bike *bikes[slot_count];
    for (int i = 0; i < slot_count; i++)
        bikes[i] = race.slots[i].bike;
    SceneView view{};
    view.fov = (float)settings.fov.value;
    view.width = w, view.height = h;
    view.bikes = bikes, view.bike_count = slot_count;
    ChaseCamera camera{{app.flags.chase_center[0], app.flags.chase_center[1], app.flags.chase_center[2]},
                       (float)settings.third_person_distance.value,
                       (float)settings.third_person_height.value,
                       choice_text(settings.rigid_camera) == "Yes"};
    app.view_mode = o.view;
    int viewed = o.watch < 0 ? race.local_slot : o.watch;
    app.viewed_slot = viewed;
    if (o.view == ViewMode::camera) // the camera covering the first gate turns to the viewed rider
        move_view_cameras(app.controls);
    view_for_mode(&view, o.view, viewed, camera);
    draw_scene(view);
    draw_hud(o.view, viewed, w, h);
    // The back buffer (the default read buffer), before the swap: the front
    // one is not kept under Xvfb.
    std::vector<uint8_t> rows((size_t)w * h * 3);
    bool read = read_screen_rgb(w, h, rows.data());
    swap_frame(window);
    if (!read) {
        fprintf(stderr, "screenshot: can't read the frame back\n");
        return false;
    }
    if (!write_png_rgb(o.output, w, h, rows.data())) {
        fprintf(stderr, "screenshot: can't write %s\n", o.output);
        return false;
    }
    return true;
}

void shut_down(Window *window)
{
    destroy_race_bikes();
    release_track_for_game();
    destroy_physics_world();
    free_index();
    release_hud();
    delete_textures(true);
    delete_models(true);
    delete_programs();
    close_window(window);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr, "usage: screenshot [--track DIR] [--riders N] [--skill 0|1|2] [--ticks N] [--watch SLOT] "
                        "[--distance FT] [--height FT] [--fov DEGREES] [--view chase|rider|camera] OUTPUT.png "
                        "[WIDTH HEIGHT]\n");
        return 2;
    }
    Window *window = open_window("Trialto screenshot", o.width, o.height, 24, 0, 24, 0, 0);
    if (!window) {
        fprintf(stderr, "screenshot: can't open a GL window (is DISPLAY set?)\n");
        return 1;
    }
    bool ok = start_race(o) && draw_and_write(window, o);
    shut_down(window);
    return ok ? 0 : 1;
}
