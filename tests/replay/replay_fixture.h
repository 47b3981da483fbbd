// A physics world for the whole binary, and a bike on a flat 512 ft square.
#pragma once

#include <gtest/gtest.h>

#include "replay/history.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "track/terrain.h"

class BikeOnFlatGround : public ::testing::Test
{
  protected:
    Bike *bike = nullptr;

    void SetUp() override
    {
        create_physics_world();
        init_terrain(&terrain, 8, 1.0f);
        bike = create_bike("450sxf(2018)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        reset_histories();
    }
    void TearDown() override
    {
        dJointGroupEmpty(physics.contacts);
        destroy_bike(bike);
        free_terrain_arrays(&terrain);
        terrain = {};
        destroy_physics_world();
    }
};
