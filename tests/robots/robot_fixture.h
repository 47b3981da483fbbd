// One bike in a race slot over the three-gate layout, without a track's
// ground: enough for the line tables, the point ahead and the controls.
#pragma once

#include <gtest/gtest.h>

#include "core/setup.h"
#include "lines_fixture.h"
#include "race/race.h"
#include "robots/robot.h"
#include "sim/world.h"

class RobotSlot : public ::testing::Test
{
  protected:
    static constexpr int slot = 5;
    void SetUp() override
    {
        create_physics_world();
        three_gate_track();
        forget_robot_riders();
        race.tick = 0;
        race.start_tick = 0;
        bike = create_bike(default_bike, slot, "6", nullptr, nullptr, nullptr, nullptr);
        race.slots[slot].bike = bike;
        race.slots[slot].kind = slot_robot;
        race.slots[slot].gates = {};
    }
    void TearDown() override
    {
        free_gate_progress(&race.slots[slot].gates);
        race.slots[slot] = {};
        destroy_bike(bike);
        forget_robot_riders();
        no_track();
        destroy_physics_world();
    }
    // The frame at (x, z), facing -z.
    void place(float x, float z)
    {
        reset_bike(bike);
        move_bike(bike, x, 0, z);
    }
    Bike *bike = nullptr;
};
