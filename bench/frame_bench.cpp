// Milliseconds per frame of the chase view of a 40-rider race on the default
// track at 1280x720, beside drawing the ground alone from the same camera, in
// the same run. Two scenes: the field lined up at the gate with the camera
// behind the player (the most bikes in view at once), and the race under way
// half a minute in, behind a robot from the middle of the gate (bikes spread
// out, roost in the air). Needs a display (run under Xvfb) and the game data
// built. Goal: a whole frame costs at most twice the ground alone; the ratio
// is the counter frame_over_terrain.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/command_line.h"
#include "core/datafile.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/bike_files.h"
#include "render/gl_caps.h"
#include "render/hud.h"
#include "render/hud_panels.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "support/game_data_window.h"
#include "track/catalogue.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{

constexpr int width = 1280, height = 720;
const ChaseCamera camera = {{0, 2.52f, 0.52f}, 10, 5, false};

// Scenes by race time; the gate drops 13 to 15 s in.
struct Scene {
    int seconds;
    int watched; // slot the chase camera follows
};
constexpr Scene scenes[] = {{6, 0}, {30, 20}};

struct Setup {
    Window *window = nullptr;
    bool ready = false;
    Bike *bikes[slot_count] = {};
    bool draw_bikes = true;
    int watched = 0;
    Setup()
    {
        std::string home = point_roots_at_game_data("frame_bench");
        if (!game_data_built())
            return;
        // The detail the game draws with from its default settings (model
        // levels of detail, ground error), as start-up derives it.
        derive_engine_params(settings, app.engine);
        window = open_game_data_window("Trialto frame bench", width, height);
        if (!window)
            return;
        install_bike_files();
        load_hud();
        file_list();
        create_physics_world();
        init_robots(); // without it the robots stand at the gate
        int lineup[slot_count] = {lineup_human};
        for (int i = 1; i < 40; i++)
            lineup[i] = lineup_robot;
        ready = scan_tracks() > 0 && select_track("zaroviruru") && reset_race(lineup, false, false, 0, 3, 50);
    }
    // Runs the race on to the scene's time; scenes come in time order.
    bool go_to(const Scene &scene)
    {
        if (race.tick > scene.seconds * 128)
            return false;
        while (race.tick < scene.seconds * 128)
            race_tick();
        for (int i = 0; i < slot_count; i++)
            bikes[i] = race.slots[i].bike;
        watched = scene.watched;
        return slot_bike(watched) != nullptr;
    }
    SceneView view()
    {
        SceneView v{};
        v.fov = 90;
        v.width = width, v.height = height;
        v.bikes = bikes, v.bike_count = draw_bikes ? slot_count : 0;
        chase_view(&v, slot_bike(watched), camera);
        v.viewer = watched; // as the game's chase view has it
        return v;
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

double seconds_of(void (*draw)(Setup &))
{
    Setup &s = setup();
    int w, h;
    begin_frame(s.window, &w, &h);
    auto start = std::chrono::steady_clock::now();
    draw(s);
    glFinish();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    swap_frame(s.window);
    return t;
}

void draw_whole_frame(Setup &s)
{
    SceneView v = s.view();
    draw_scene(v);
    draw_hud(ViewMode::chase, s.watched, width, height);
}

void draw_ground_alone(Setup &s)
{
    SceneView v = s.view();
    const float forward[3] = {-v.rotation[0][2], -v.rotation[1][2], -v.rotation[2][2]};
    update_terrain_frame(terrain, v.eye, forward);
    select_program(program_fixed);
    set_scene_projection(v);
    load_rotation(v.rotation);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(-v.eye[0], -v.eye[1], -v.eye[2]);
    draw_terrain(terrain, v.eye, forward);
}

// Arguments: the scene (0 at the gate, 1 in the race), then 1 for the whole
// frame or 0 for the same frame without the bikes, to show what they cost.
void BM_chase_frame_40_riders(benchmark::State &state)
{
    if (!setup().ready) {
        state.SkipWithError("needs a display and the game data");
        return;
    }
    if (!setup().go_to(scenes[state.range(0)])) {
        state.SkipWithError("scenes must run in time order");
        return;
    }
    setup().draw_bikes = state.range(1) != 0;
    // Settle the ground textures first.
    for (int i = 0; i < 5; i++) {
        seconds_of(draw_whole_frame);
        seconds_of(draw_ground_alone);
    }
    double frame = 0, ground = 0;
    for (auto _ : state) {
        double f = seconds_of(draw_whole_frame);
        ground += seconds_of(draw_ground_alone);
        frame += f;
        state.SetIterationTime(f);
    }
    double n = (double)state.iterations();
    seconds_of(draw_whole_frame);
    gather_render_stats();
    state.counters["model_polygons"] = render_stats.now[stat_models];
    state.counters["frame_ms"] = frame / n * 1000;
    state.counters["terrain_ms"] = ground / n * 1000;
    state.counters["frame_over_terrain"] = ground > 0 ? frame / ground : 0;
}
BENCHMARK(BM_chase_frame_40_riders)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace
