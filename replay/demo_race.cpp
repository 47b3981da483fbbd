// Demos at a race setup, the time trial's lap demos and ghost, and the
// replay's part in the race rules (the riders' state histories).
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/setup.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "sim/bike.h"
#include "sim/scenery_collision.h"
#include "sim/setup.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
// An absent field becomes null, while a field that is present but empty stays an empty string.
const char *field_or_null(const DemoRider &r, int i)
{
    return i < r.field_count ? r.fields[i].c_str() : nullptr;
}

// Starts at terrain height and lifts the bike by a quarter unit until it no longer touches the
// ground. The cap of 4000 steps, 1000 units in all, makes sure the loop ends.
void place_on_grid(Bike *bike, int slot)
{
    GridPlace place = grid_position(slot, terrain.world_size);
    rotate_bike(bike, 0, 1, 0, place.heading);
    move_bike(bike, place.x, terrain_height(terrain, place.x, place.z), place.z);
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
}

// Demo riders take the empty slots in order; a ghost never takes slot 0,
// which is the time-trial rider's.
void place_demo_riders()
{
    DemoPlayback &p = demo_playback;
    int slot = p.ghost || race.time_trial ? 1 : 0;
    for (DemoRider &r : p.riders) {
        while (slot < slot_count && race.slots[slot].bike)
            slot++;
        // Riders left over when the slots run out keep no_slot from the header reader.
        if (slot >= slot_count)
            break;
        make_demo_rider(r, slot++);
    }
}

// Writes through begin_whole_file, so the target is replaced only by finish_whole_file, after each
// block was written in full.
bool copy_file(const char *from, const char *to)
{
    DataStream *in = open_data(from, "rb");
    if (!in)
        return false;
    DataStream *out = begin_whole_file(to);
    bool ok = out != nullptr;
    uint8_t buffer[4096];
    size_t n;
    while (ok && (n = get_block(in, buffer, sizeof buffer)) > 0)
        ok = put_block(out, buffer, n) == n;
    close_data(in);
    if (!ok)
        close_data(out); // the old ghost stays
    return ok && finish_whole_file(out);
}
} // namespace

void make_demo_rider(DemoRider &r, int slot)
{
    const char *model = r.field_count > 0 && !r.fields[0].empty() ? r.fields[0].c_str() : default_bike;
    // The argument order differs from the file's: after the number come rider, head, bike and
    // wheel, which are fields 1, 4, 2 and 3.
    Bike *bike = create_bike(model, slot, r.number.c_str(), field_or_null(r, 1), field_or_null(r, 4),
                             field_or_null(r, 2), field_or_null(r, 3));
    RaceSlot &s = race.slots[slot];
    s.bike = bike;
    s.kind = slot_replayed;
    s.gates = {};
    // Playback finds the slot through this field, so the rider passed in must be the one in
    // demo_playback.riders and not a copy.
    r.slot = slot;
    place_on_grid(bike, slot);
    // Posed from the history, not simulated; steady aids for when a hit online wakes it.
    deactivate_bike(bike);
    set_roll_damping(bike, 100);
    set_full_lock_speed(bike, 5);
    set_restricted_lock_speed(bike, 50);
    set_restricted_lock(bike, 2.5f);
}

// Why a demo did not open, in words for the player who chose it.
static std::string demo_problem(const char *name)
{
    // The failed open returned only false, so the file is opened again to tell the cases apart: it
    // won't open, it has no first byte, or its header was refused.
    DataStream *s = open_data(name, "rb");
    if (!s)
        return "there is no such file";
    bool empty = peek_byte(s) < 0;
    close_data(s);
    return empty ? "the file is empty" : "it is not a demo, or its header is damaged";
}

std::string open_race_demos(bool play_demo)
{
    // Recording stops before a demo is opened, so the race just recorded has its last states
    // written and its file closed, and can be the demo played next.
    stop_demo_recording();
    close_demo_playback();
    if (!play_demo)
        return "";
    const char *name = demo_playback_choice.empty() ? demo_default_name : demo_playback_choice.c_str();
    if (!open_demo_playback(name, false)) {
        std::string text = "Can't play demo '" + std::string(name) + "': " + demo_problem(name);
        show_message("%.500s", text.c_str());
        // Named on the command line: the terminal that started us hears it too.
        if (app.flags.demo_file == name)
            fprintf(stderr, "%s\n", text.c_str());
        return "";
    }
    return demo_playback.track;
}

void start_race_demos(bool record)
{
    DemoPlayback &p = demo_playback;
    if (p.file) {
        // The replayed race takes its length, laps and start tick from the demo. A time trial
        // keeps its own.
        if (!race.time_trial) {
            race.duration_ticks = p.duration_ticks;
            race.extra_laps = p.extra_laps;
            race.start_tick = p.start_tick;
        }
        place_demo_riders();
    }
    // Must come before the two steps at the end, which put the first states into the histories;
    // emptying them later would lose those.
    reset_histories();
    // Recording would move the default demo to a backup name and open a new file in its place
    // while playback is still reading it.
    if (record && p.file && !race.time_trial && p.name == demo_default_name) {
        show_message("Can't record and play from same file - recording disabled");
        record = false;
    }
    if (record) {
        if (race.time_trial)
            start_lap_recording();
        else
            start_demo_recording(demo_default_name, true);
    }
    // Forced, so that the starting poses are written whatever the tick is. The player step then
    // reads the first states and, for a demo that is not a ghost, may set the race tick.
    demo_recorder_step(race.tick, true);
    demo_player_step();
}

std::string lap_demo_name(const char *which)
{
    return "@" + current_track.dir + "/" + which + ".qzdemo";
}

bool start_lap_recording()
{
    if (!start_demo_recording(lap_demo_name("lastlap").c_str(), false))
        return false;
    // Set after the start, which clears it. While it is set, "namedemo" is refused and closing
    // renames nothing.
    demo_recording.lap = true;
    return true;
}

bool keep_fast_lap()
{
    return copy_file(lap_demo_name("lastlap").c_str(), lap_demo_name("fastlap").c_str());
}

bool fast_lap_exists()
{
    DataStream *f = open_data(lap_demo_name("fastlap").c_str(), "rb");
    if (!f)
        return false;
    close_data(f);
    return true;
}

// The ghost's riders are placed here because it can be opened after the race setup has run.
// Histories are not reset, and the first states block shifts the ghost's ticks to the current race
// tick.
bool open_ghost()
{
    if (!open_demo_playback(lap_demo_name("fastlap").c_str(), true))
        return false;
    place_demo_riders();
    return true;
}

void init_replay()
{
    race_seams.newest_state_tick = history_newest_tick;
    // At exit the recording is closed and kept, with its last states written.
    auto before = seams.shutdown_subsystems;
    seams.shutdown_subsystems = [before] {
        stop_demo_recording();
        close_demo_playback();
        if (before)
            before();
    };
    demo_playback_choice = app.flags.demo_file;
}
