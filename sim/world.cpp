#include "sim/world.h"

#include <chrono>

#include "core/app.h"

PhysicsWorld physics;

void create_physics_world()
{
    if (physics.world)
        return;
    dInitODE2(0);
    physics.world = dWorldCreate();
    dWorldSetGravity(physics.world, 0, world_gravity, 0);
    physics.contacts = dJointGroupCreate(0);
}

void destroy_physics_world()
{
    if (!physics.world)
        return;
    dJointGroupDestroy(physics.contacts);
    dWorldDestroy(physics.world);
    dCloseODE();
    physics = {};
}

void step_physics_world()
{
    // The quick stepper drifts with our stiff motors and heavy contacts; the
    // big-matrix step stays stable at 128 ticks per second.
    auto start = std::chrono::steady_clock::now();
    dWorldStep(physics.world, tick_seconds);
    dJointGroupEmpty(physics.contacts);
    physics.step_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

SoftParams soft_params(double kp, double kd)
{
    double hk = tick_seconds * kp;
    return {hk / (hk + kd), 1 / (hk + kd)};
}

int current_race_tick()
{
    return seams.race_tick_count ? seams.race_tick_count() : 0;
}
