// The fork and the shock. Both push through the motor of their joint rather
// than with explicit forces, so the stepper treats the stiff springs
// implicitly and stays stable at 128 ticks per second.
#pragma once

struct Bike;

// Four clicker values of one damper: high-speed factors and low-speed adjustments.
struct DamperSetting {
    float hs_compression;
    float ls_compression;
    float hs_rebound;
    float ls_rebound;
};

// Damping force at speed r (positive extending). The low-speed adjustment may
// change the linear damping by at most a factor of 8 either way.
float damper_force(float r, const DamperSetting &d);

struct ForkState {
    float position; // <= 0, compression negative
    float rate;
};
// The fork's force from air spring, coil spring and damper, faded in over
// the first 1/32 of the travel so that a fully extended fork pushes nothing.
float fork_force(const Bike *bike, ForkState s);

// Shock compression and leverage at a swingarm travel fraction, from the
// model's two-segment linkage curve.
struct Linkage {
    float compression;
    float leverage;
};
Linkage linkage_at(const float *curve, float x);
// Force at the swingarm for hinge angle a (<= 0) and rate w.
float shock_force(const Bike *bike, float a, float w);

// A force through a joint motor: pushes out with F >= 0, only brakes otherwise.
struct MotorSetting {
    float velocity;
    float max_force;
};
MotorSetting suspension_motor(float force);

void apply_fork(Bike *bike);
void apply_shock(Bike *bike);
