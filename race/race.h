// The one race: its clock, its start, its length, the 160 rider slots with
// their bikes and gate sequences, and the standings. The race tick advances
// it; the race reset sets it up on a loaded track from a lineup (both in
// session/, which calls the subsystems above the race). The renderer,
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

// A robot from the roster: his bike, the number on his plate and his
// graphics (null: the model's own).
struct RosterRider {
    const char *model;
    std::string number;
    const char *rider_texture, *head_texture, *bike_texture, *wheel_texture;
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
    // Final results only: the cutting penalty still added to `time` (ticks)
    // and the laps it cost; 0 in the running standings.
    int penalty;
    int laps_lost;
};

// The race length that is not fixed yet (timed races) and the half-race lap
// before half the time has gone.
inline constexpr int race_laps_open = 1000000;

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
    bool results_rewound;                     // a demo was rewound past its final results: kept already, not again
    StandingsEntry final_results[slot_count]; // built once, when the race is over
    int final_count;
    RaceSlot slots[slot_count];
    int local_slot; // no_slot when the player does not ride
    float start_position[3];
    int hold_ticks; // false-start hold
    int erode;      // -1: erosion comes from elsewhere
    bool online;
    bool server_reset; // set by the online client just before it resets the race for the server's lineup
    int start_gate;    // online: the local rider's gate, no_slot in warmup
    RiderControlState control_state;
    bool local_bike_changed; // bike, name, number or graphics: rebuilt after the ticks
};

extern Race race;

// The lapped rule: lapped when a stretch took `scale` times the front
// runner's time plus `bias` seconds. A race server may change both.
struct LappedRule {
    double bias = 10;
    double scale = 1.5;
};
extern LappedRule lapped_rule;
// The program's one generator, seeded by each reset with the race tick.
extern std::mt19937 race_random;

// Where the programs differ: the game draws roost, plays engine voices and
// keeps telemetry; the race server writes its own results and judges a
// rider's silence by its own clock; only a client keeps state histories.
// Unset entries do nothing.
struct RaceSeams {
    std::function<void(int tick)> spawn_roost;   // before the world step
    std::function<void()> move_roost;            // after the bike steps
    std::function<void()> commit_series;         // at a reset: results of the race that ends
    std::function<void(int slot)> release_voice; // the slot's engine sound
    // The newest tick in a slot's state history, -1 when it is empty.
    std::function<int(int slot)> newest_state_tick;
    // Online: ticks since the slot's last state arrived from the server.
    std::function<int(int slot)> state_age_ticks;
    std::function<void()> write_results;     // the final results file
    std::function<void()> report_series;     // the final results to the points series
    std::function<void()> capture_telemetry; // suspension rings of the viewed rider
    // After the bikes are loaded: reports the texture memory and releases the
    // textures and models no longer used.
    std::function<void()> release_unused;
};
extern RaceSeams race_seams;

// ---- Riders in and out ----

// Bike Setup or the console changed the player's bike, name, number or
// graphics; the session rebuilds the bike after the frame's ticks.
void mark_local_bike_changed();
// Destroys every slot's bike (shutdown and reset).
void destroy_race_bikes();
// Releases the race's hold on the track: collision shapes, then the track.
void unload_race_track();
// The clock seams the simulation reads (race tick, start tick).
void install_race_clock();

// ---- Gates and standings ----

// The slot's front wheel at (x, z) this tick: the gate passed, if any, is
// stamped, a lap end may finish the rider, and the standings follow. The
// gate passed, or -1.
int race_gate_crossing(int slot, float x, float z);
// Rebuilds the standings, fixes the length of a timed race, and builds the
// final results once every rider is finished or may be ignored.
void update_standings();

// ---- Rules ----

// Online, before the local rider has a start gate: riders ride freely.
bool race_warmup();
// After the world step: a local or robot bike whose bodies the solver flung
// away (not finite, or far faster than anything ridden) is put back at its
// last gate, so that the next step does not fail on it.
void bring_back_runaway_bikes();
// The local rider who fell far off the course (over a stadium's boards, down
// into the woods) is put back at his last gate once he has come to rest,
// rather than picked up where he lies, with no way back.
void bring_back_fallen_far_off();
// Puts the rider back on the course at the last gate he passed, facing along
// it (on his grid place before the first), at rest; logs why.
void put_back_on_course(int slot, const char *why);

// The finish rule; sets `finished` (it stays set) when it holds.
bool is_finished(int slot);
// After a rider passed a lap end: finished when the race is over for him.
void finish_at_lap_end(int slot);
// Whether the rider spent 1.5 times the front runner's time plus 10 s on the
// stretch before position s.
bool is_lapped(int slot, int s);
// Drawn as a ghost and passed through.
bool collisions_off(int slot);
// Lap b (>= 2) with the smallest time, 0 with fewer than two laps done.
int best_lap_number(const GateProgress &p);
// Ticks of lap a, 0 when unknown.
int lap_ticks(const GateProgress &p, int a);
// Mean ticks the field took from position s to e (s = -1: the start).
int field_average_ticks(int s, int e);
// Ticks added for stretches of skipped gates ridden faster than the field.
int cutting_penalty(const GateProgress &p);
// Seconds between list entry i and the one ahead of it (entry 0: the second).
float standings_gap(const StandingsEntry *list, int count, int i);
// "%d minutes + %d laps", "%d minutes" or "%d laps".
std::string race_length_text();
// Puts a rider back to sequence position a (restarts, time-trial laps, seeks).
void set_slot_gate_position(int slot, int a);

// Removes a rider: engine sound, bike and gate sequence go; kind becomes replayed.
void remove_rider(int slot);

// ---- Queries for the loop and the renderer ----

// The "[" and "]" keys: the viewed slot moves to the rider before (-1) or
// after (+1) it in the standings.
void change_viewed_rider(int direction);

bool slot_has_bike(int slot);
Bike *slot_bike(int slot);
