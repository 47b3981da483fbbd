// The one race: its clock, its start, its length, the 160 rider slots with
// their bikes and gate sequences, and the standings. The race tick advances
// it; the race reset sets it up on a loaded track from a lineup. The renderer,
// sound and the heads-up display read it.
#pragma once

#include <functional>
#include <random>
#include <string>

#include "core/app.h"
#include "core/rider_controls.h"
#include "track/gates.h"

struct Bike;

enum SlotKind { slot_local = 0, slot_replayed = 1, slot_robot = 2 };

// Who fills a slot at the reset.
enum LineupCode {
    lineup_empty = 0,
    lineup_human = 1,
    lineup_robot = 2,
    lineup_robot_two_stroke = 3,
    lineup_robot_four_stroke = 4,
    lineup_remote = 5,
    lineup_numbered_robot = 1000, // + the robot's number
};

struct RaceSlot {
    Bike *bike; // null: the slot is empty
    int kind;   // SlotKind
    GateProgress gates;
};

struct StandingsEntry {
    int slot;
    int gate_position;
    int time; // gate time at gate_position - 1, 0 before the first gate
};

struct Race {
    int tick;
    int start_tick;
    int starter_tick; // the starter flagger walks out then
    int duration_ticks;
    int extra_laps;
    int race_laps;
    int half_race_lap;
    bool time_trial;
    int best_lap, last_lap;
    StandingsEntry standings[slot_count];
    int standings_count;
    bool results_final;
    RaceSlot slots[slot_count];
    int local_slot; // no_slot when the player does not ride
    float start_position[3];
    int hold_ticks; // false-start hold
    int erode;      // -1: erosion comes from elsewhere
    bool online;
    int start_gate; // online: the local rider's gate, no_slot in warmup
    RiderControlState control_state;
};

extern Race race;
// The program's one generator, seeded by each reset with the race tick.
extern std::mt19937 race_random;

// What the race reaches in subsystems that come later. Unset entries do nothing.
struct RaceSeams {
    std::function<void(int tick)> pose_replayed;                 // every replayed rider from its history
    std::function<void(int tick)> spawn_roost;                   // before the world step
    std::function<void(int erode)> erosion;                      // feed the wheel contacts and apply the queue
    std::function<void(int slot)> auto_pilot;                    // robots; without it they stand at the gate
    std::function<void()> move_roost;                            // after the bike steps
    std::function<void(int tick)> demo_step;                     // record this tick, play back up to it
    std::function<std::string(bool play)> open_demos;            // at a reset: the playback demo's track, or ""
    std::function<void(bool record)> start_demos;                // after the bikes: demo riders, recording
    std::function<void()> commit_series;                         // results of the race that ends
    std::function<void()> save_lines;                            // racing lines learned on the track
    std::function<void(int skill)> load_lines;                   // the robots' lines for the track
    std::function<const char *(int slot, int code)> robot_model; // null: the default bike
    std::function<void(int slot)> release_voice;                 // the slot's engine sound
};
extern RaceSeams race_seams;

// ---- Reset ----

// Sets up a race: lineup null means a time trial. False when the track
// could not be loaded; then no track is loaded and no slot has a bike.
bool reset_race(const int *lineup, bool play_demo, bool record, int time_limit_ticks, int laps, int skill);
// Destroys every slot's bike (shutdown and reset).
void destroy_race_bikes();
// Releases the race's hold on the track: collision shapes, then the track.
void unload_race_track();
// The clock seams the simulation reads (race tick, start tick).
void install_race_clock();

// ---- Tick ----

void race_tick();
void update_standings();

// ---- Queries for the loop and the renderer ----

bool slot_has_bike(int slot);
Bike *slot_bike(int slot);
