// A race on six gates in a row with riders made of constructed gate times:
// stand-in bikes carry only a number and a model name. Lap ends at
// positions 5, 11, 17, ...
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/alloc.h"
#include "race/race.h"
#include "sim/bike.h"
#include "track/gates.h"
#include "track/track_load.h"

inline constexpr char six_gates[] = "checkpoints:\n"
                                    "5 [0 0 0] [0 0 1]\n5 [0 0 20] [0 0 1]\n5 [0 0 40] [0 0 1]\n"
                                    "5 [0 0 60] [0 0 1]\n5 [0 0 80] [0 0 1]\n5 [0 0 100] [0 0 1]\n"
                                    "firstlap:\n0 1 2 3 4 5\nnormallap:\n0 100001 100002 100003 100004 100005\n";
inline constexpr int second = 128;
inline constexpr int start = 1000;

// `count` gates, the first at `first`, one every `step` ticks.
inline std::vector<int> steady(int count, int first, int step)
{
    std::vector<int> t;
    for (int i = 0; i < count; i++)
        t.push_back(first + i * step);
    return t;
}

class RaceFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        parse_timing_gates(six_gates);
        ASSERT_EQ(track_gates.first_count, 6);
        race_seams = {};
        race.tick = start + 600 * second;
        race.start_tick = start;
        race.duration_ticks = 0;
        race.extra_laps = race.race_laps = 2;
        race.half_race_lap = 1;
        race.time_trial = race.online = false;
        race.results_final = false;
        race.standings_count = race.final_count = 0;
        race.local_slot = no_slot;
        current_track.dir = "testtrack";
    }
    void TearDown() override
    {
        for (RaceSlot &s : race.slots) {
            free_gate_progress(&s.gates);
            s.bike = nullptr;
        }
        race_seams = {};
        race.results_final = false;
        race.standings_count = race.final_count = 0;
        current_track.dir.clear();
        free_timing_gates();
    }
    // A rider whose sequence is exactly these times (-1: skipped).
    void rider(int slot, const char *number, const std::vector<int> &times, int kind = slot_robot,
               const char *model = "kx125")
    {
        if (!bikes[slot])
            bikes[slot] = std::make_unique<Bike>();
        RaceSlot &s = race.slots[slot];
        free_gate_progress(&s.gates);
        s.bike = bikes[slot].get();
        s.bike->finished = 0;
        s.bike->model.model_name = model;
        snprintf(s.bike->resources.number, sizeof s.bike->resources.number, "%s", number);
        s.kind = kind;
        if (kind == slot_local)
            race.local_slot = slot;
        int n = static_cast<int>(times.size());
        s.gates.times = static_cast<int *>(allocate(sizeof(int) * (n ? n : 1)));
        for (int i = 0; i < n; i++)
            s.gates.times[i] = times[i];
        s.gates.time_count = s.gates.time_capacity = s.gates.position = n;
    }
    // Two laps at ten seconds a gate, `late` ticks behind the first rider.
    static std::vector<int> two_laps(int late) { return steady(12, start + 10 * second + late, 10 * second); }
    std::unique_ptr<Bike> bikes[slot_count];
};
