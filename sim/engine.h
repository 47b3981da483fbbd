// The engine, clutch and gearbox: one rotating inertia whose speed the bike
// step integrates, coupled to the rear wheel by a torsion spring and damper
// that stands for clutch, primary drive, gearbox and chain.
#pragma once

struct Bike;
struct BikeModel;

inline constexpr float rad_per_s_to_rpm = 9.549296f;

// Torque of the tables at an engine speed and throttle, interpolated between
// the 500 rpm steps; speeds past the table read its last entry.
float table_torque(const BikeModel &model, float rpm, float throttle);
// The engine's torque now, after the wheelie stop has cut the drive.
float engine_torque(const Bike *bike);
float engine_rpm(const Bike *bike);

// Edge-triggered: a held input changes one gear; it must return to 0 (or
// flip) before the next shift. Ignored while crashed.
void shift_gear(Bike *bike, int input);
// Clamps to the gears the model has; used when a recorded state is applied.
void set_gear(Bike *bike, int gear);
// The automatic gearbox, tested on every 32nd tick.
void auto_shift(Bike *bike, int tick);
// Primary reduction times gear ratio times final drive.
float overall_ratio(const Bike *bike);
// How far the clutch is engaged at an engine speed, with the automatic clutch.
float clutch_engagement_at(float rpm, float auto_clutch_rpm, float lever_engagement);
// Spring and damper torque through the drive line, the engine speed and the
// clutch angle advanced by one tick. Auto shifting runs first.
void drive_line(Bike *bike, int tick);
// The two axle motors as brakes, with antilock and the stoppie stop.
void apply_brakes(Bike *bike);
