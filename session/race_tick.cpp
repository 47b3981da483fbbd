// One tick of the whole race, in the fixed order that demos and the
// determinism of robot races rely on.
#include "core/messages.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "replay/race_erosion.h"
#include "robots/auto_pilot.h"
#include "robots/robot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/pack_collision.h"
#include "sim/rider.h"
#include "sim/scenery_collision.h"
#include "sim/step.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
// Replayed riders lean on the barriers for this long after the start.
constexpr int barrier_window_ticks = 10 * 128;
// Online in warmup, remote riders are shown this far behind.
constexpr int warmup_delay_ticks = 127;

BikePack pack;

bool barriers_may_be_touched()
{
    return race.tick <= race.start_tick + barrier_window_ticks;
}

void collide_riders()
{
    clear_pack(&pack);
    for (RaceSlot &s : race.slots) {
        if (!s.bike)
            continue;
        if (s.kind == slot_replayed) {
            // Posed, not pushed: only whether a barrier is held up counts.
            if (barriers_may_be_touched())
                collide_with_start_gates(s.bike, race.tick);
            continue;
        }
        add_to_pack(&pack, s.bike, race.tick);
    }
    collide_pack_pairs(&pack);
}

bool local_rider_lapped()
{
    int local = race.local_slot;
    if (!slot_has_bike(local))
        return false;
    int p = race.slots[local].gates.position;
    for (int s = p - 3; s <= p; s++)
        if (s >= 1 && is_lapped(local, s))
            return true;
    return false;
}

// A remote rider takes part in collisions while his states are fresh and,
// once the race is under way, while neither he nor the player is out of it.
bool remote_present(int slot, bool judge_laps, bool local_lapped)
{
    if (slot != race.local_slot && race_seams.state_age_ticks && race_seams.state_age_ticks(slot) >= 128)
        return false;
    if (!judge_laps)
        return true;
    if (local_lapped || is_finished(slot))
        return false;
    int p = race.slots[slot].gates.position;
    for (int s = p - 3; s <= p; s++)
        if (s >= 1 && is_lapped(slot, s))
            return false;
    return true;
}

// Only the player's bike is simulated here; remote bikes are pushed one-sidedly
// and wake up when hit.
void collide_online()
{
    clear_pack(&pack);
    bool warm = race_warmup();
    bool judge_laps = race.standings_count > 1 && race.tick >= race.start_tick + barrier_window_ticks;
    bool local_lapped = judge_laps && local_rider_lapped();
    for (int i = 0; i < slot_count; i++) {
        RaceSlot &s = race.slots[i];
        if (!s.bike || s.kind != slot_replayed || !remote_present(i, judge_laps, local_lapped))
            continue;
        list_in_pack(&pack, s.bike);
        if (warm && barriers_may_be_touched())
            collide_with_start_gates(s.bike, race.tick);
    }
    Bike *local = slot_bike(race.local_slot);
    if (local) {
        collision_pass(local, terrain);
        collide_with_scenery(local, race.tick);
    }
    if (warm || !local)
        return;
    for (Bike *remote : pack.order) {
        if (remote == local)
            continue;
        if (bike_against_bike(local, remote, 1))
            toggle_bike_activity(remote);
        if (remote->activity > 0.25f) {
            collision_pass(remote, terrain);
            collide_with_scenery(remote, race.tick);
        }
    }
}

// Online the player waits with his feet down until the gate drops; moving
// three feet before it costs fifteen seconds held at the line.
void start_rule(Bike *bike)
{
    if (race.hold_ticks > 0) {
        race.hold_ticks--;
        set_front_brake(bike, 1);
        set_rear_brake(bike, 1);
        set_back_up(bike, 0);
        set_clutch(bike, 0);
        set_throttle(bike, 0);
        set_sit(bike, 1);
        return;
    }
    if (race.tick > race.start_tick || race_warmup())
        return;
    set_sit(bike, 1);
    Vec3 p = body_position(bike->bodies[body_frame]);
    double dx = p.x - race.start_position[0], dy = p.y - race.start_position[1], dz = p.z - race.start_position[2];
    if (dx * dx + dy * dy + dz * dz >= 9) {
        race.hold_ticks = 15 * 128 + (race.start_tick - race.tick);
        show_message("15 second false start penalty");
    }
}

void step_slot(int n)
{
    RaceSlot &s = race.slots[n];
    if (s.kind == slot_robot)
        auto_pilot(n);
    if (race.online && s.kind == slot_replayed)
        fade_out_bike(s.bike);
    if (race.online && s.kind == slot_local)
        start_rule(s.bike);
    bike_step(s.bike, terrain);
    if (race.online && s.kind != slot_local)
        return;
    Vec3 front = body_position(s.bike->bodies[body_front_wheel]);
    race_gate_crossing(n, static_cast<float>(front.x), static_cast<float>(front.z));
    learn_after_gates(n, race.tick);
}
} // namespace

void race_tick()
{
    bool warm = race_warmup();
    pose_replayed_riders(warm ? race.tick - warmup_delay_ticks : race.tick);
    int player_laps = 0, ghost_laps = 0;
    if (race.time_trial)
        note_time_trial_laps(&player_laps, &ghost_laps);
    if (race.online)
        collide_online();
    else
        collide_riders();
    if (race_seams.spawn_roost)
        race_seams.spawn_roost(race.tick);
    step_physics_world();
    bring_back_runaway_bikes();
    bring_back_fallen_far_off();
    if (race.erode > 0)
        race_erosion(race.erode);
    for (int n = 0; n < slot_count; n++)
        if (race.slots[n].bike)
            step_slot(n);
    if (race_seams.move_roost)
        race_seams.move_roost();
    update_start_gates(race.tick, warm ? race.start_tick + warmup_delay_ticks : race.start_tick);
    race.tick++;
    if (race.online && race.tick % 512 == 511)
        update_standings();
    demo_step(race.tick);
    if (race.time_trial)
        time_trial_lap_events(player_laps, ghost_laps);
    if (race_seams.capture_telemetry)
        race_seams.capture_telemetry();
}
