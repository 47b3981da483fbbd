// One physics world for the whole test binary and a bike built on flat ground.
#pragma once

#include <gtest/gtest.h>

#include "sim/bike.h"
#include "sim/world.h"
#include "track/terrain.h"

struct PhysicsEnvironment : ::testing::Environment {
    void SetUp() override { create_physics_world(); }
    void TearDown() override { destroy_physics_world(); }
};

// A bike of the first model; the world's contact group is empty between tests.
class BikeTest : public ::testing::Test
{
  protected:
    Bike *bike = nullptr;
    Terrain ground{};

    void SetUp() override
    {
        bike = create_bike("450sxf(2018)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        init_terrain(&ground, 5, 1.0f); // 64 ft square, flat at 0
    }
    void TearDown() override
    {
        dJointGroupEmpty(physics.contacts);
        destroy_bike(bike);
        free_terrain_arrays(&ground);
    }
    const dReal *position(int body) const { return dBodyGetPosition(bike->bodies[body]); }
};

inline dReal distance(const dReal *a, const dReal *b)
{
    dReal d = 0;
    for (int k = 0; k < 3; k++)
        d += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(d);
}
