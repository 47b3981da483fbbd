// Steering: the normal model with its stability aids (allowed slip, roll
// damping, leveling, roll limits, slow and landing damping, lean steering),
// the arcade model (a lean motor, bars and a drag tail), the steering
// damping, and the front limit factor the dab support reads.
#pragma once

struct Bike;
struct Terrain;

// Axle rate times the front tyre's outer radius; positive rolling forward.
float front_ground_speed(const Bike *bike);
// The sideways slip of the front tyre, 0 when it barely moves.
float front_slip_angle(const Bike *bike);
// The frame's angular velocity about its own z axis.
float roll_rate(const Bike *bike);
// Turns the bars about the steering axis: the front wheel is pushed, the frame
// takes the reaction.
void apply_steering_torque(Bike *bike, float torque);
// The slip the front tyre may take before the aids cut the steering torque.
float allowed_slip_angle(const Bike *bike, const Terrain &t, float front_speed);

void steer_normal(Bike *bike, const Terrain &t);
void steer_arcade(Bike *bike, const Terrain &t);
void steering_damping(Bike *bike);
