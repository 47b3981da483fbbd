// The race: the game's own race tick with its robots, ruts and demo recording,
// without a window, drawing or sound.
#include "tools/race/race_runner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "core/app.h"
#include "core/datafile.h"
#include "core/datafile_stream.h"
#include "race/race.h"
#include "race/results.h"
#include "replay/demo.h"
#include "replay/race_erosion.h"
#include "robots/auto_pilot.h"
#include "robots/robot.h"
#include "robots/teaching.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
// A robot that has not finished 4 minutes per lap after the start, or
// 90 s after the winner, is not waited for any longer.
constexpr int ticks_per_lap_allowed = 240 * 128;
constexpr int ticks_after_winner = 90 * 128;

// The speed a teaching robot rides above its points, by skill: the novices'
// lines stay near what the robots ride, the experts' are pushed hardest.
constexpr float teaching_push[3] = {1.0f, 1.3f, 1.6f};

// The runner's log goes beside the game's in the home directory, not over it.
void direct_log()
{
    const char *home = roots(0);
    if (!home || getenv("HOLM_LOGFILE"))
        return;
    make_directories(home);
    std::string directive = std::string("HOLM_LOGFILE=") + home + "racelog.txt";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    log_printf(directive.c_str());
#pragma GCC diagnostic pop
}

bool set_up(const RaceOptions &o, FILE *err)
{
    direct_log();
    if (!find_game_data()) {
        fputs("Can't find game data\n", err);
        return false;
    }
    file_list();
    scan_tracks();
    if (!select_track(o.track)) {
        fprintf(err, "No track '%s' in the game data\n", o.track.c_str());
        return false;
    }
    app.flags.learn = o.learn;
    app.engine.erosion_strength = static_cast<int>(std::floor(std::clamp(o.erode, 0.0, 100.0) * 1024));
    robot_teaching.on = o.learn;
    robot_teaching.push = teaching_push[o.skill];
    create_physics_world();
    init_replay();
    init_erosion();
    init_robots();
    return true;
}

bool start_race(const RaceOptions &o, FILE *err)
{
    int lineup[slot_count] = {};
    for (int i = 0; i < o.robots; i++)
        lineup[i] = lineup_robot;
    race.tick = static_cast<int>(o.seed); // the reset seeds the generator with the race tick
    if (!reset_race(lineup, false, false, 0, o.laps, o.skill)) {
        fprintf(err, "Can't load track '%s'\n", o.track.c_str());
        return false;
    }
    if (!o.demo.empty() && !start_demo_recording(o.demo.c_str(), false)) {
        fprintf(err, "Can't write the demo '%s'\n", o.demo.c_str());
        return false;
    }
    return true;
}

int first_finish_tick()
{
    int first = -1;
    for (int i = 0; i < slot_count; i++)
        if (race.slots[i].bike && race.slots[i].gates.finished)
            first = first < 0 ? race.tick : first;
    return first;
}

// Falls: every time a rider goes down, until the race is over for him.
struct CrashCount {
    bool down[slot_count] = {};
    int crashes = 0;
    void look()
    {
        for (int i = 0; i < slot_count; i++) {
            const RaceSlot &s = race.slots[i];
            bool now = s.bike && !s.gates.finished && bike_crashed(s.bike);
            if (now && !down[i]) {
                // Where robots fall, for whoever tunes the courses or the riding.
                const dReal *p = dBodyGetPosition(s.bike->bodies[body_frame]);
                log_printf("Rider %s crashed at (%.0f, %.0f) past gate position %d, %.1f s into the race\n",
                           s.bike->resources.number, p[0], p[2], s.gates.position,
                           (race.tick - race.start_tick) * tick_seconds);
                crashes++;
            }
            down[i] = now;
        }
    }
};

// Ticks until the results are final, or until the riders still out are
// given up on. The number of crashes.
int run_race(int laps)
{
    int give_up = race.start_tick + laps * ticks_per_lap_allowed;
    int winner_tick = -1;
    CrashCount crashes;
    while (!race.results_final && race.tick < give_up) {
        race_tick();
        crashes.look();
        if (winner_tick < 0 && (winner_tick = first_finish_tick()) >= 0)
            give_up = std::min(give_up, winner_tick + ticks_after_winner);
    }
    return crashes.crashes;
}

// Riders given up on are listed after the results; the results themselves
// hold the finished riders, as the results file does.
void close_standings(FILE *err)
{
    if (!race.results_final) {
        std::copy(race.standings, race.standings + race.standings_count, race.final_results);
        race.final_count = race.standings_count;
    }
    std::string out;
    for (int i = 0; i < slot_count; i++) {
        const RaceSlot &s = race.slots[i];
        if (s.bike && !is_finished(i))
            out += std::string(" ") + s.bike->resources.number;
    }
    if (!out.empty())
        fprintf(err, "Did not finish:%s\n", out.c_str());
}

void tear_down()
{
    stop_demo_recording();
    destroy_race_bikes();
    release_race_track();
    destroy_physics_world();
    free_index();
    close_log();
}

int list_tracks(FILE *out, FILE *err)
{
    direct_log();
    if (!find_game_data()) {
        fputs("Can't find game data\n", err);
        return 1;
    }
    file_list();
    scan_tracks();
    for (const std::string &dir : track_catalogue.dirs)
        fprintf(out, "%s\n", dir.c_str());
    free_index();
    close_log();
    return 0;
}
} // namespace

int race_main(int argc, const char *const *argv, FILE *out, FILE *err)
{
    RaceOptions o;
    int answered = read_race_command_line(argc, argv, &o, out, err);
    if (answered >= 0)
        return answered;
    if (o.list_tracks)
        return list_tracks(out, err);
    if (!set_up(o, err) || !start_race(o, err)) {
        tear_down();
        return 1;
    }
    int crashes = run_race(o.laps);
    close_standings(err);
    fprintf(err, "Crashes: %d\n", crashes);
    std::string text = results_file_text(static_cast<long>(time(nullptr)));
    fwrite(text.data(), 1, text.size(), out);
    if (o.learn)
        remember_lines();
    tear_down();
    return 0;
}
