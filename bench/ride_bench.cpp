// Forty bikes riding scripted laps on the default track: whole race ticks per
// second, and how much of each tick the bare world step takes.
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/datafile.h"
#include "sim/step_ride.h"

namespace
{
// The generated data lies one level above the benchmark binary.
void point_at_build_data()
{
    if (getenv("QZ_HOME"))
        return;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    setenv("QZ_HOME", (dir + "/..").c_str(), 1);
    reset_data_roots();
}

const char lap_script[] = "0 throttle 0.6\n"
                          "4 steer 0.3\n"
                          "6 steer 0\n"
                          "8 steer -0.3\n"
                          "10 steer 0\n"
                          "12 throttle 0.3\n"
                          "13 throttle 0.6\n";

std::string script_file()
{
    char path[] = "/tmp/trialto_ride_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "";
    if (write(fd, lap_script, sizeof lap_script - 1) < 0)
        path[0] = 0;
    close(fd);
    return path;
}

void BM_RideTick(benchmark::State &state)
{
    point_at_build_data();
    RideOptions o;
    o.track = "zaroviruru";
    o.bike = "450sxf(2018)";
    o.script = script_file();
    o.seconds = 1e6;
    o.bikes = static_cast<int>(state.range(0));
    RideScene scene;
    std::string error;
    if (!open_ride_scene(&scene, o, &error)) {
        state.SkipWithError(error.c_str());
        close_ride_scene(&scene);
        return;
    }
    // Off the grid first, so that the measured ticks are riding ticks.
    while (scene.tick < 256)
        ride_tick(&scene);
    double world_before = scene.world_step_seconds;
    int ticks = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ride_tick(&scene);
        ticks++;
    }
    double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double world = scene.world_step_seconds - world_before;
    state.counters["ticks_per_s"] = ticks / whole;
    state.counters["world_steps_per_s"] = ticks / world;
    // Goal: at most 1.25, the bike code costing a quarter of the solver.
    state.counters["tick_over_world_step"] = whole / world;
    close_ride_scene(&scene);
    unlink(o.script.c_str());
}
} // namespace

// A fixed number of ticks: the pack bumps more in some stretches of the ride
// than in others, so a time-bound run would measure different riding on a
// faster or slower build.
BENCHMARK(BM_RideTick)->Arg(40)->Iterations(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
