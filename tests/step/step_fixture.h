// One physics world for the binary; a 450sxf on flat ground at rest with its
// wheels in contact, stepped through the race-tick order.
#pragma once

#include <gtest/gtest.h>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/step.h"
#include "sim/world.h"
#include "track/terrain.h"

struct StepEnvironment : ::testing::Environment {
    void SetUp() override { create_physics_world(); }
    void TearDown() override { destroy_physics_world(); }
};

inline int fixture_tick = 0;

class StepTest : public ::testing::Test
{
  protected:
    Bike *bike = nullptr;
    Terrain ground{};

    void SetUp() override
    {
        fixture_tick = 0;
        seams.race_tick_count = [] { return fixture_tick; };
        seams.race_start_tick = [] { return 0; };
        init_terrain(&ground, 5, 4.0f); // 256 ft square, flat at 0
        init_bike_step(&ground);
        bike = create_bike("450sxf(2018)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        move_bike(bike, 128, 0, 128);
    }
    void TearDown() override
    {
        dJointGroupEmpty(physics.contacts);
        destroy_bike(bike);
        init_bike_step(nullptr);
        free_terrain_arrays(&ground);
        seams.race_tick_count = nullptr;
        seams.race_start_tick = nullptr;
    }
    // Collision, world step and bike step, as one race tick.
    void tick()
    {
        collision_pass(bike, ground);
        step_physics_world();
        bike_step(bike, ground);
        fixture_tick++;
    }
    void collide_only() { collision_pass(bike, ground); }
    void set_velocity(int body, double x, double y, double z) { dBodySetLinearVel(bike->bodies[body], x, y, z); }
};
