// The time trial: the player alone, lap after lap, against a ghost of the
// fastest lap. Every lap is timed over the same stretch: the rider is put
// back to the end of the first lap each time a lap is completed.
#include <algorithm>
#include <cmath>

#include "race/race.h"
#include "replay/demo.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/scenery_collision.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
int laps_of(int slot)
{
    return slot_has_bike(slot) ? laps_completed(race.slots[slot].gates) : 0;
}

// The ticks of the lap after the first lap's end, 0 when a time is missing.
int timed_lap(const GateProgress &p)
{
    const TrackGates &g = track_gates;
    int from = g.first_count - 1, to = g.first_count + g.normal_count - 1;
    for (int s = from; s <= to; s++)
        if (gate_time(p, s) < 0)
            return 0;
    return gate_time(p, to) - gate_time(p, from);
}

void keep_if_best(int lap)
{
    if (lap > 0 && (race.best_lap == 0 || lap < race.best_lap))
        race.best_lap = lap;
}

void remove_other_riders()
{
    for (int i = 1; i < slot_count; i++)
        if (race.slots[i].bike)
            remove_rider(i);
}

// Closes the playback (the ghost) and stops recording the attempt.
void stop_demos()
{
    close_demo_playback();
    stop_demo_recording();
}

// The rider just completed a lap: the attempt is timed, the ghost becomes the
// fastest lap so far, and both ride on from the first lap's end.
void lap_completed()
{
    const TrackGates &g = track_gates;
    int player_position = race.slots[0].gates.position;
    int ghost_position = slot_has_bike(1) ? race.slots[1].gates.position : -1;
    stop_demos();
    remove_other_riders();
    if (g.checkpoint_count > 0) {
        int lap = timed_lap(race.slots[0].gates);
        keep_if_best(lap);
        race.last_lap = lap;
        // Only a timed lap may become the ghost: at the first pass of the lap
        // line "lastlap" holds the run-up, or an attempt left from before.
        bool faster = ghost_position < player_position && player_position >= 0;
        if (lap > 0 && (!fast_lap_exists() || faster))
            keep_fast_lap();
    }
    open_ghost();
    int restart = g.first_count - 1;
    for (int i = 1; i < slot_count; i++)
        if (race.slots[i].bike)
            set_slot_gate_position(i, restart);
    set_slot_gate_position(0, restart);
    Vec3 front = body_position(race.slots[0].bike->bodies[body_front_wheel]);
    race_gate_crossing(0, static_cast<float>(front.x), static_cast<float>(front.z));
    start_lap_recording();
    update_standings();
}

void place_at_checkpoint(Bike *bike, const TimingGate &c)
{
    reset_bike(bike);
    float heading = std::atan2(-c.direction[0], -c.direction[2]);
    rotate_bike(bike, 0, 1, 0, heading);
    float x = c.position[0], z = c.position[2];
    move_bike(bike, x, terrain_height(terrain, x, z), z);
    for (int i = 0; i < 4000 && bike_touches_ground(bike); i++)
        move_bike(bike, 0, 0.25f, 0);
}
} // namespace

void restart_time_trial()
{
    stop_demos();
    remove_other_riders();
    const TrackGates &g = track_gates;
    if (race.local_slot == no_slot || !slot_has_bike(race.local_slot) || g.checkpoint_count == 0)
        return;
    // Three gates before the end of the first lap: the rider comes up to speed
    // before the timed lap starts at the lap line.
    int c = std::max(g.first_count - 3, 0);
    place_at_checkpoint(race.slots[race.local_slot].bike, g.checkpoints[gate_checkpoint(c)]);
    dJointGroupEmpty(physics.contacts);
    set_slot_gate_position(race.local_slot, c);
    race.last_lap = 0;
    update_standings();
}

// Before the tick: the laps of the player and the ghost.
void note_time_trial_laps(int *player, int *ghost)
{
    *player = laps_of(0);
    *ghost = laps_of(1);
}

// After the tick: a lap of the ghost may be the best; a lap of the player
// starts the next attempt.
void time_trial_lap_events(int player_before, int ghost_before)
{
    if (slot_has_bike(1) && laps_of(1) != ghost_before)
        keep_if_best(timed_lap(race.slots[1].gates));
    if (slot_has_bike(0) && laps_of(0) != player_before)
        lap_completed();
}
