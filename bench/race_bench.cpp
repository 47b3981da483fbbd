// The whole race tick of forty robots digging ruts on the default track, and
// the bare world step of the same scene measured inside the same ticks.
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/app.h"
#include "core/datafile.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/race_erosion.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
// The generated data lies one level above the benchmark binary; the home is
// a directory of the benchmark's own, so no player's lines or log are touched.
void point_at_build_data()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    if (!getenv("QZ_HOME"))
        setenv("QZ_HOME", (dir + "/..").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/race_bench_home").c_str(), 1);
    if (!getenv("HOLM_LOGFILE"))
        setenv("HOLM_LOGFILE", "/dev/null", 1);
    reset_data_roots();
}

bool start_race(int robots, std::string *error)
{
    point_at_build_data();
    if (!find_game_data()) {
        *error = "build the game_data target first";
        return false;
    }
    file_list();
    scan_tracks();
    if (!select_track("zaroviruru")) {
        *error = "no default track";
        return false;
    }
    app.engine.erosion_strength = 1024; // ruts of strength 1, as --erode 1
    create_physics_world();
    init_replay();
    init_erosion();
    init_robots();
    int lineup[slot_count] = {};
    for (int i = 0; i < robots; i++)
        lineup[i] = lineup_robot;
    race.tick = 1; // the seed
    if (!reset_race(lineup, false, false, 0, 1000, 2)) {
        *error = "the race did not start";
        return false;
    }
    return true;
}

void end_race()
{
    destroy_race_bikes();
    release_race_track();
    destroy_physics_world();
    free_index();
    race_seams = {};
}

void BM_RaceTick(benchmark::State &state)
{
    std::string error;
    if (!start_race(static_cast<int>(state.range(0)), &error)) {
        state.SkipWithError(error.c_str());
        end_race();
        return;
    }
    // Out of the gate first, so that the measured ticks are racing ticks.
    while (race.tick < race.start_tick + 256)
        race_tick();
    double world_before = physics.step_seconds;
    int ticks = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        race_tick();
        ticks++;
    }
    double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double world = physics.step_seconds - world_before;
    state.counters["ticks_per_s"] = ticks / whole;
    state.counters["world_steps_per_s"] = ticks / world;
    // Goal: at most 1.5: robots, ruts, gates and the rest cost half the solver.
    state.counters["race_tick_over_world_step"] = whole / world;
    end_race();
}
} // namespace

// A fixed number of ticks, as the ride benchmark: the pack's bumping differs
// from stretch to stretch.
BENCHMARK(BM_RaceTick)->Arg(40)->Iterations(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
