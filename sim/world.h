// The one physics world all bikes live in, and the joint group that holds
// every joint made for a single step: ground and bike contacts, the rider's
// holding springs and tethers, temporary motors. Lifetime: the program run.
#pragma once

#include <ode/ode.h>

inline constexpr double world_gravity = -32; // ft/s^2 along y

struct PhysicsWorld {
    dWorldID world;
    dJointGroupID contacts; // emptied after every step
    // Wall time spent in the steps since the world was made: benchmarks
    // set the whole race tick beside it.
    double step_seconds;
};

extern PhysicsWorld physics;

// Creates the world with gravity and the contact group; ODE's own error
// reduction, constraint mixing and auto-disable stay at their defaults.
void create_physics_world();
void destroy_physics_world();
// One tick: the accurate big-matrix stepper, then the contact group is emptied.
void step_physics_world();

// ERP and CFM of a spring kp and damper kd acting over one tick.
struct SoftParams {
    double erp;
    double cfm;
};
SoftParams soft_params(double kp, double kd);

// The race tick collisions and steps run at; 0 when no race is running.
int current_race_tick();
