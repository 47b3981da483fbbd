// A race on the generated game data recorded to the default demo, played back
// with every rider replayed, and rewound and skipped.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "core/datafile.h"
#include "core/rider_controls.h"
#include "core/settings.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/collision_math.h"
#include "sim/rider.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "support/ride_through.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
class DemoOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("demo_race");
        create_physics_world();
        init_replay();
        settings.demo_backups = 0;
    }
    static void TearDownTestSuite()
    {
        stop_demo_recording();
        close_demo_playback();
        destroy_race_bikes();
        unload_race_track();
        destroy_physics_world();
        race_seams = {};
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        ASSERT_GE(scan_tracks(), 1);
    }
    static std::string home;
};
std::string DemoOnGameData::home;

using Positions = std::array<Vec3, 2>;

Positions frames()
{
    Positions p;
    for (int slot = 0; slot < 2; slot++)
        p[slot] = vec3(dBodyGetPosition(race.slots[slot].bike->bodies[body_frame]));
    return p;
}

void expect_posed_as(const Positions &want, int tick)
{
    Positions got = frames();
    for (int slot = 0; slot < 2; slot++) {
        EXPECT_NEAR(got[slot].x, want[slot].x, 1e-3) << "slot " << slot << " tick " << tick;
        EXPECT_NEAR(got[slot].z, want[slot].z, 1e-3) << "slot " << slot << " tick " << tick;
        // A pose whose rear wheel dips into the ground is lifted out of it.
        EXPECT_NEAR(got[slot].y, want[slot].y, 0.1) << "slot " << slot << " tick " << tick;
    }
}

TEST_F(DemoOnGameData, ARecordedRideReplaysAndSeeksToTheRightTick)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, true, 0, 1000, 0));
    ASSERT_NE(demo_recording.file, nullptr);
    int start_tick = race.start_tick; // as the header has it
    race.start_tick = race.tick;      // the gate drops at once
    std::map<int, Positions> recorded{{race.tick, frames()}};
    float throttle[control_count] = {};
    throttle[1] = 1;
    while (race.tick < 600) {
        Bike *b = slot_bike(race.local_slot);
        apply_rider_command(b, controls_to_rider(throttle, false, false, b->controls.clutch, race.control_state));
        race_tick();
        if (race.tick % 4 == 0)
            recorded[race.tick] = frames();
    }
    ASSERT_GT(std::hypot(recorded[600][0].x - recorded[0][0].x, recorded[600][0].z - recorded[0][0].z), 10)
        << "the player's bike rode off";

    int nobody[slot_count] = {};
    ASSERT_TRUE(reset_race(nobody, true, false, 0, 1000, 0));
    EXPECT_EQ(demo_recording.file, nullptr);
    ASSERT_NE(demo_playback.file, nullptr);
    for (int slot = 0; slot < 2; slot++) {
        ASSERT_TRUE(slot_has_bike(slot));
        EXPECT_EQ(race.slots[slot].kind, slot_replayed);
    }
    EXPECT_FALSE(slot_has_bike(2));
    EXPECT_EQ(race.local_slot, no_slot);
    EXPECT_EQ(race.start_tick, start_tick);
    EXPECT_EQ(race.tick, 0);

    while (race.tick < 301) {
        int t = race.tick;
        race_tick();
        if (recorded.count(t))
            expect_posed_as(recorded[t], t);
    }

    seek_demo(-1); // back to tick 301 - 128 - 1, posed there, one tick run
    EXPECT_EQ(race.tick, 173);
    expect_posed_as(recorded[172], 172);

    seek_demo(1); // runs the ticks
    EXPECT_EQ(race.tick, 301);
    expect_posed_as(recorded[300], 300);

    seek_demo(-5); // before the start: tick 0
    EXPECT_EQ(race.tick, 1);
    expect_posed_as(recorded[0], 0);

    while (race.tick < 597)
        race_tick();
    seek_demo(2);
    EXPECT_EQ(race.tick, 853);
    // Past the end of the recording the riders move on for at most 0.5 s, then stop.
    Positions stopped = frames();
    race_tick();
    expect_posed_as(stopped, 853);
    EXPECT_GT(std::hypot(stopped[0].x - recorded[600][0].x, stopped[0].z - recorded[600][0].z), 1);
}

TEST_F(DemoOnGameData, NoSeekWhileALocalRiderRides)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    EXPECT_EQ(demo_recording.file, nullptr);
    for (int i = 0; i < 10; i++)
        race_tick();
    seek_demo(-1);
    EXPECT_EQ(race.tick, 10);
}

// A time trial with the real lap demos: the first lap line starts "lastlap",
// the completed lap becomes "fastlap" and rides as the ghost in slot 1.
TEST_F(DemoOnGameData, ATimeTrialLapBecomesTheGhost)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    ASSERT_TRUE(reset_race(nullptr, false, true, 0, 1, 0));
    ASSERT_EQ(race.local_slot, 0);
    const int F = track_gates.first_count, N = track_gates.normal_count;
    EXPECT_FALSE(fast_lap_exists());
    for (int s = race.slots[0].gates.position; s < F; s++)
        ride_through(0, s);
    ASSERT_NE(demo_recording.file, nullptr) << "the timed lap is recorded from the lap line";
    EXPECT_FALSE(slot_has_bike(1)) << "no ghost before a lap is kept";
    for (int s = F; s < F + N; s++) {
        float idle[control_count] = {};
        for (int i = 0; i < 16; i++) {
            Bike *b = slot_bike(0);
            apply_rider_command(b, controls_to_rider(idle, false, false, b->controls.clutch, race.control_state));
            race_tick();
        }
        ride_through(0, s);
    }
    EXPECT_GT(race.best_lap, 0);
    EXPECT_TRUE(fast_lap_exists());
    ASSERT_TRUE(slot_has_bike(1)) << "the kept lap rides as the ghost";
    EXPECT_EQ(race.slots[1].kind, slot_replayed);
    EXPECT_NE(demo_recording.file, nullptr) << "the next attempt is recorded";

    // The ghost rides the kept lap: 16 ticks at the lap line, then through the next gate.
    Vec3 start = vec3(dBodyGetPosition(race.slots[1].bike->bodies[body_frame]));
    for (int i = 0; i < 24; i++)
        race_tick();
    Vec3 now = vec3(dBodyGetPosition(race.slots[1].bike->bodies[body_frame]));
    EXPECT_GT(std::hypot(now.x - start.x, now.z - start.z), 5);
}
} // namespace
