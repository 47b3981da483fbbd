// A robot rider's own state, per rider slot: who he is (personality), where
// he is on the points he follows, what he is recording for learning, and the
// driving state of the auto pilot. The points themselves live in the bike's
// growable arrays so that they go with the bike; the four line identifiers
// being driven are the bike's robot integers, which bike contacts clear.
//
// Lifetime: a slot's record belongs to the bike in it; a new bike in the slot
// starts a fresh record.
#pragma once

#include "robots/lines.h"
#include "sim/bike.h"

struct Personality {
    const char *name;
    int close_strategy, far_strategy;
    float close_seconds;
    float reaction_min, reaction_max;
};
inline constexpr int personality_count = 5;
extern const Personality personalities[personality_count];

struct RobotRider {
    const Bike *bike; // the bike this record belongs to
    int personality;  // 0: not a robot
    int point_index;
    int next_segment;  // running count; fold_segment gives the table index
    bool spoiled[2];   // the recording of that parity may not be learned
    int seen_position; // gate position at the last look, to see gates passed
    int seen_tick;     // tick of that look
    // Driving.
    int progress_tick;
    int recovery; // 0 riding, 3 after a stall, counted down by advances
    float start_value;
    float previous_throttle;
    bool air_throttle; // the speed law opened the throttle in this flight
    int last_limit_tick;
    int finish_points;    // points left when the robot finished, 0 before
    int off_course_ticks; // how long it has been far off the course (robot_marshal.cpp)
    int lifted_tick;      // when the marshal last put it back; 0: never
    // Off to the side of its line when it first steers after the start (ft,
    // positive to the line's right); it keeps to that lane for a while.
    float lane;
    bool lane_set;
    // Where on its points it rides now, and their speed there, unpushed;
    // line_speed is 0 while it does not ride them. A teacher records these
    // (robots/teaching.h).
    float line_position[3];
    float line_speed;
};

// The bike's arrays: [1] the points followed, [2] and [3] the recordings by
// segment parity. [0] is not the robots'.
inline constexpr int robot_points_array = 1;
inline constexpr int recording_array = 2;

// The record of a slot's bike, made afresh for a new bike.
RobotRider &robot_rider(int slot);
RobotRider *robot_of(const Bike *bike); // null for a bike without a slot record
void forget_robot_riders();
void note_robot_personality(int slot, int personality);

// Row 1 for a name not in the table (with a log line).
void set_personality(Bike *bike, const char *name);
int personality_index(const char *name);

// Points in a bike array of 20-byte elements.
LinePoint *array_points(BikeArray &a);
const LinePoint *array_points(const BikeArray &a);
void push_point(BikeArray &a, const LinePoint &p);
void drop_points(BikeArray &a, int count); // from the front
void clear_points(BikeArray &a);
BikeArray &robot_points(Bike *bike);
const BikeArray &robot_points(const Bike *bike);

// The four line identifiers driven for the last segments (segment mod 4).
int &driven_line(Bike *bike, int segment);
void clear_driven_lines(Bike *bike);

// ---- Picking and joining ----

// Picks the line for the robot's next segment and joins it onto his points;
// without lines there, a line through the segment's gates is joined instead.
void pick_and_join(int slot);
// Every tick before the auto pilot: a robot that has been far off the course
// for 8 s, or has passed no gate for 30 s, is put back at its last gate and
// joins its line again.
void marshal_robot(int slot);
// The robot's gap in seconds to the rider he races (the leader when ahead).
float gap_to_leader(int slot);

// ---- Learning and bookkeeping, after every tick ----

// Switch points passed before sequence position s, counted on through the
// laps (fold_segment gives the table index).
int running_segment_of(int s);
// Recording every quarter second, learning at switch points, crediting and
// cancelling the robots' lines: one rider right after his gate crossing in
// the tick `tick`, or every rider after the tick.
void learn_after_gates(int slot, int tick);
void robots_after_tick();
// One rider whose gate position moved from `before` to the rider's current one
// in the tick `now`.
void gate_bookkeeping(int slot, int before, int now);
// Feet from the course past which the marshal puts a robot back, and a
// recorded line is not learned.
inline constexpr float marshal_distance = 40;
// Submits a recorded line for a segment; the result for the tests and the log.
enum LearnResult { learn_cancelled, learn_duplicate, learn_too_slow, learn_stored };
LearnResult submit_line(int segment, const LinePoint *points, int count, bool spoiled, int t0, int t1, int t2);

// ---- Roster ----

// The robot for a slot at a reset (bike, plate number, graphics); fills the
// slot's personality. No robot takes the player's number.
RosterRider pick_robot_rider(int slot, int code);
void start_roster(unsigned seed);
// At a reset, before the old bikes go: the lines learned on the track are
// saved when the run asked for learning ("--learn").
void remember_lines();
// At a reset, before the bikes are built: no robot record outlives its race,
// the roster starts over and the skill's lines for the track are loaded.
void load_race_lines(int skill);
