// The rider: one rigid body held above the seat by springs that his controls
// move, who puts a foot down when slow, walks the bike backwards, is helped
// back onto his wheels after a fall, and has two foot points for the drawing.
// The players, robots, demos and the network all set the controls through
// the same setters.
#pragma once

#include <ode/ode.h>

#include "sim/collision_math.h"

struct Bike;
struct Terrain;
struct RiderCommand;

// Control setters, each clamped into its range. Throttle, sit, back up and
// lean store 0 while the rider is down.
void set_steer(Bike *bike, float v);
void set_throttle(Bike *bike, float v);
void set_clutch(Bike *bike, float v);
void set_front_brake(Bike *bike, float v);
void set_rear_brake(Bike *bike, float v);
void set_sit(Bike *bike, float v);
void set_back_up(Bike *bike, float v);
void set_lean(Bike *bike, float v);
// A tick's commands from the controls, through the setters and the shift input.
void apply_rider_command(Bike *bike, const RiderCommand &c);

// The springs that hold the rider where sit and lean put him; every tick,
// also while he is down.
void rider_holding_springs(Bike *bike);
// Pushes a body's horizontal velocity towards a target with a limited force.
void hold_body(dBodyID body, double strength, Vec3 target);
// Dab when stopped and back up, for this bike step only (the step puts sit
// and brakes back afterwards).
void dab_and_back_up(Bike *bike, int tick, int start_tick);
// Puts a foot down and holds the bike up while the rider sits slowly; turns
// a fallen bike towards the way ahead.
void dab_support(Bike *bike, const Terrain &t);
// The two foot points: on the pegs or on the ground, or falling freely while
// the rider is down. Runs for inactive bikes too.
void move_foot_points(Bike *bike, const Terrain &t);

// What the dab support needs of the race; unset entries mean no race.
struct RiderRaceSeams {
    bool (*race_running)();
    // Sequence position of the next gate the bike's rider must pass.
    int (*gate_position)(const Bike *bike);
    // Evaluates the finish rule, sets `finished` when it holds; true when finished.
    bool (*finished)(Bike *bike);
    // The racing-line point ahead from the robot riders' lines (the bike's
    // own line, or the best learned line of its segment); false when there
    // is no line to follow, and the next gate is taken instead.
    bool (*line_point)(const Bike *bike, int look_ahead, Vec3 *out);
};
extern RiderRaceSeams rider_race_seams;

// Where a fallen bike is turned towards: the way ahead on the racing line,
// or the next gate.
Vec3 racing_line_point(const Bike *bike, int look_ahead);
