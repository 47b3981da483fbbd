// Setting up a race on a track from a lineup: the track is (re)loaded when
// needed, the slots are filled, and each bike is built at its grid place.
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "core/messages.h"
#include "core/settings.h"
#include "race/race.h"
#include "replay/demo.h"
#include "robots/lines.h"
#include "robots/robot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/scenery_collision.h"
#include "sim/setup.h"
#include "sim/step.h"
#include "sim/world.h"
#include "track/camera.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/terrain.h"
#include "track/track_load.h"

TrackSetupSeams track_setup_seams;

namespace
{
inline constexpr int roster_size = 80;
// The robots' names and bikes are drawn from this order (the roster itself
// belongs to the robot riders); the shuffle's draws keep the generator's
// sequence the same whether or not robots are built yet.
int robot_roster[roster_size];

void shuffle_roster()
{
    for (int j = roster_size - 1; j >= 1; j--) {
        unsigned r = static_cast<unsigned>(race_random());
        std::swap(robot_roster[j], robot_roster[(r / 65536) % static_cast<unsigned>(j)]);
    }
}

void setup_clock(int time_limit_ticks, int laps, bool time_trial)
{
    race.tick = 0;
    race.duration_ticks = time_limit_ticks;
    race.extra_laps = laps;
    race.starter_tick = 640;
    double u = race_random() / 4294967296.0;
    race.start_tick = static_cast<int>(128 * (13 + 2 * u));
    race.erode = race.online ? -1 : app.engine.erosion_strength;
    race.time_trial = time_trial;
    race.best_lap = race.last_lap = 0;
    race.results_final = false;
    race.results_rewound = false;
    race.standings_count = 0;
    race.final_count = 0;
    race.hold_ticks = 0;
    race.local_slot = no_slot;
}

// The selected track choice, else the configured directory.
std::string chosen_track()
{
    const TrackCatalogue &c = track_catalogue;
    if (c.selected >= 0 && c.selected < static_cast<int>(c.dirs.size()))
        return c.dirs[c.selected];
    return settings.track.value;
}

// An online race starts on the server's ground as it was loaded: ruts of the
// last race (or an edit) mean loading it again, and only the race's own
// erosion may change it afterwards.
bool ensure_track(const std::string &dir, bool server_lineup)
{
    bool changed = server_lineup && (terrain.change_flags & terrain_changed_since_load);
    if (!track_is_loaded() || current_track.dir != dir || current_track.reload_requested || changed) {
        if (track_setup_seams.release)
            track_setup_seams.release();
        else
            release_race_track();
        if (!(track_setup_seams.load ? track_setup_seams.load(dir) : load_track(dir)))
            return false;
        build_scenery_shapes();
        init_bike_step(&terrain);
    }
    terrain.change_lock = server_lineup ? 1 : 0;
    return true;
}

// Who takes each slot; the first "Human" is the player, later ones are dropped.
void fill_kinds(const int *lineup, int *codes, bool demo_riders)
{
    if (!lineup) {
        codes[0] = lineup_human; // a time trial: the player alone
        race.local_slot = 0;
        return;
    }
    bool any = false;
    for (int i = 0; i < slot_count; i++) {
        codes[i] = lineup[i];
        if (codes[i] == lineup_human) {
            if (race.local_slot != no_slot)
                codes[i] = lineup_empty;
            else
                race.local_slot = i;
        }
        any = any || codes[i] != lineup_empty;
    }
    if (!any && !demo_riders) // demo riders take the empty slots
        codes[0] = lineup_robot;
}

void place_on_grid(Bike *bike, int n)
{
    GridPlace place = grid_position(n, terrain.world_size);
    rotate_bike(bike, 0, 1, 0, place.heading);
    move_bike(bike, place.x, terrain_height(terrain, place.x, place.z), place.z);
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
}

Bike *make_rider(int slot, int code)
{
    const BikeSetup &s = settings.setup;
    if (code == lineup_human)
        return create_bike(bike_name(s), slot, s.number.value.c_str(), s.rider_texture.value.c_str(),
                           s.head_texture.value.c_str(), s.bike_texture.value.c_str(), s.wheel_texture.value.c_str());
    RosterRider r = pick_robot_rider(slot, code);
    return create_bike(r.model ? r.model : default_bike, slot, r.number.c_str(), r.rider_texture, r.head_texture,
                       r.bike_texture, r.wheel_texture);
}

void load_bikes(const int *codes)
{
    show_status_logged("Loading bikes");
    for (int i = 0; i < slot_count; i++) {
        show_progress("Loading bikes");
        if (codes[i] == lineup_empty)
            continue;
        RaceSlot &s = race.slots[i];
        s.bike = make_rider(i, codes[i]);
        // Remote and demo riders arrive through their histories, which are not kept yet:
        // until then every rider but the player is a robot standing at the gate.
        s.kind = codes[i] == lineup_human ? slot_local : slot_robot;
        place_on_grid(s.bike, i);
        activate_bike(s.bike);
    }
    show_done("Loading bikes");
}

void size_working_set()
{
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    double total = pages > 0 && page > 0 ? static_cast<double>(pages) * page : 0;
    if (total < 64.0 * 1024 * 1024) {
        log_printf("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    total = std::min(total, 2048.0 * 1024 * 1024);
    double max = total - 32.0 * 1024 * 1024, min = std::min(max, 1024.0 * 1024 * 1024);
    // Linux pages in and out on its own; the range is only noted.
    log_printf("Setting working set range to %u - %u\n", static_cast<unsigned>(min), static_cast<unsigned>(max));
}
// The free camera starts 5 ft above the viewed bike, not at the world's origin.
void place_free_camera()
{
    Bike *bike = slot_bike(app.viewed_slot);
    if (!bike)
        return;
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    free_camera.position[0] = (float)p[0];
    free_camera.position[1] = (float)p[1] + 5;
    free_camera.position[2] = (float)p[2];
}
} // namespace

void release_race_track()
{
    if (track_is_loaded())
        free_line_tables();
    unload_race_track();
}

// The player's bike is built again with the setup's bike, name, number and
// graphics where it stands, facing the same way; his race goes on.
void rebuild_changed_local_bike()
{
    if (!race.local_bike_changed)
        return;
    race.local_bike_changed = false;
    int slot = race.local_slot;
    if (slot == no_slot || !race.slots[slot].bike)
        return;
    Bike *old = race.slots[slot].bike;
    const dReal *p = dBodyGetPosition(old->bodies[body_frame]);
    const dReal *r = dBodyGetRotation(old->bodies[body_frame]); // rows of 4; column 2 is the bike's +z
    float x = (float)p[0], z = (float)p[2];
    float heading = std::atan2((float)r[2], (float)r[10]);
    if (race_seams.release_voice)
        race_seams.release_voice(slot);
    destroy_bike(old);
    Bike *bike = make_rider(slot, lineup_human);
    rotate_bike(bike, 0, 1, 0, heading);
    move_bike(bike, x, terrain_height(terrain, x, z), z);
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
    activate_bike(bike);
    apply_settings(bike);
    race.slots[slot].bike = bike;
    dJointGroupEmpty(physics.contacts);
}

bool reset_race(const int *lineup, bool play_demo, bool record, int time_limit_ticks, int laps, int skill)
{
    // Every other reset is an offline race, whatever the last one was.
    race.online = race.server_reset;
    race.server_reset = false;
    if (race_seams.commit_series)
        race_seams.commit_series();
    show_status("Resetting...");
    log_printf("Resetting\n");
    reset_status_gap();
    race_random.seed(static_cast<std::mt19937::result_type>(race.tick));
    for (int i = 0; i < roster_size; i++)
        robot_roster[i] = i;
    shuffle_roster();
    show_status_logged("Remembering lines");
    remember_lines();
    show_done("Remembering lines");
    show_status_logged("Cleaning up");
    destroy_race_bikes();
    show_done("Cleaning up");
    install_race_clock();
    setup_clock(time_limit_ticks, laps, lineup == nullptr);
    std::string demo_track = open_race_demos(play_demo);
    if (!ensure_track(demo_track.empty() ? chosen_track() : demo_track, race.online && demo_track.empty())) {
        show_done("Resetting...");
        return false;
    }
    int codes[slot_count] = {};
    fill_kinds(lineup, codes, !demo_track.empty());
    if (race.time_trial)
        race.tick = 300 * 128;
    load_race_lines(skill);
    load_bikes(codes);
    start_race_demos(record);
    if (race_seams.release_unused)
        race_seams.release_unused();
    bool timed = race.duration_ticks > 0;
    race.race_laps = timed ? race_laps_open : race.extra_laps;
    race.half_race_lap = timed ? race_laps_open : (race.extra_laps + 1) / 2;
    for (int i = 0; i < track_gates.checkpoint_count; i++)
        track_gates.checkpoints[i].mark = 0;
    for (int i = 0; i < track_gates.start_count; i++)
        track_gates.start[i].drop = 1, track_gates.start[i].drop_speed = 0;
    update_start_gates(race.tick, race.start_tick); // barriers up before the first frame
    if (race.time_trial)
        restart_time_trial();
    std::string gap_text;
    double gap = status_gap(&gap_text);
    log_printf("Max loading delay was %f (%s)\n", gap, gap_text.c_str());
    update_standings();
    if (race.local_slot != no_slot) {
        Bike *local = race.slots[race.local_slot].bike;
        const dReal *p = dBodyGetPosition(local->bodies[body_frame]);
        for (int k = 0; k < 3; k++)
            race.start_position[k] = static_cast<float>(p[k]);
        apply_settings(local);
        app.viewed_slot = race.local_slot;
    } else if (race.standings_count > 0) {
        app.viewed_slot = race.standings[0].slot;
    }
    place_free_camera();
    dJointGroupEmpty(physics.contacts);
    race.control_state = {};
    size_working_set();
    return true;
}
