// The race on the generated game data, headless: catalogue, track load and
// hash, reset with a lineup, throttle through the race tick, and a second
// reset on the other track that rebuilds every bike.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/rider_controls.h"
#include "core/settings.h"
#include "race/race.h"
#include "replay/demo.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/rider.h"
#include "sim/scenery_collision.h"
#include "sim/step.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "support/ride_through.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/statue.h"
#include "track/terrain.h"
#include "track/track_hash.h"
#include "track/track_load.h"

namespace
{
// The physics world and the data home are made once for the suite, and race, terrain and
// track_gates are globals that outlive a single test. A test that rides therefore selects its
// track and calls reset_race itself, and puts back any global it changed by hand.
class RaceOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("race");
        create_physics_world();
    }
    static void TearDownTestSuite()
    {
        // The bikes are made of ODE bodies, and destroying an ODE world destroys the bodies in it,
        // so the bikes are taken down while their world still exists.
        destroy_race_bikes();
        unload_race_track();
        destroy_physics_world();
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the scan below is
        // not asked to find tracks that were not built.
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        ASSERT_GE(scan_tracks(), 2);
    }
    static std::string home;
};
std::string RaceOnGameData::home;

Vec3 frame_position(int slot)
{
    return body_position(race.slots[slot].bike->bodies[body_frame]);
}

// Slots without a bike are passed over, so the result is also true when no slot has one. A test
// that relies on it should know by other means that its bikes exist.
bool all_finite()
{
    for (const RaceSlot &s : race.slots)
        if (s.bike && !bike_state_finite(s.bike))
            return false;
    return true;
}

// Drives the local bike only: the controls are turned into a rider command before each tick, with
// the clutch the bike already has fed back in. The bike is dereferenced without a check, so
// race.local_slot must hold one. The game runs 128 ticks a second, so 3 * 128 is three seconds.
void ride_ticks(int ticks, const float *controls)
{
    for (int i = 0; i < ticks; i++) {
        Bike *b = slot_bike(race.local_slot);
        apply_rider_command(b, controls_to_rider(controls, false, false, b->controls.clutch, race.control_state));
        race_tick();
    }
}

void ride_ticks_idle(int ticks)
{
    float idle[control_count] = {};
    ride_ticks(ticks, idle);
}

// Needs nothing but the scan from SetUp. An unknown name fails to select, yet its display name
// comes back as the name itself, so a caller still has something to show.
TEST_F(RaceOnGameData, CatalogueListsBothTracksByName)
{
    EXPECT_GE(find_track("zaroviruru"), 0);
    EXPECT_GE(find_track("tarvisko"), 0);
    EXPECT_TRUE(select_track("zaroviruru"));
    EXPECT_FALSE(select_track("nowhere"));
    EXPECT_EQ(track_display_name("nowhere"), "nowhere");
}

TEST_F(RaceOnGameData, ThrottleRidesTheLocalBikeAlongTheStartStraight)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    // The entries after the fourth are zero-initialized and give no bike, which the check on slot
    // 4 confirms.
    int lineup[slot_count] = {lineup_human, lineup_robot, lineup_robot, lineup_robot};
    // The 1000 is the number of laps, far more than a ride of a few seconds can complete, so the
    // race cannot end during the test.
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    ASSERT_TRUE(track_is_loaded());
    EXPECT_EQ(race.local_slot, 0);
    EXPECT_EQ(race.standings_count, 4);
    // The gate is set to drop 13 to 15 seconds after the reset, that is at tick 1664 or later but
    // before tick 1920.
    EXPECT_GE(race.start_tick, 13 * 128);
    EXPECT_LT(race.start_tick, 15 * 128);
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(slot_has_bike(i));
        EXPECT_EQ(race.slots[i].kind, i == 0 ? slot_local : slot_robot);
    }
    EXPECT_FALSE(slot_has_bike(4));

    // The gate drops at once: the throttle meets a falling barrier, as at a real start.
    race.start_tick = race.tick;
    Vec3 before = frame_position(0);
    GridPlace place = grid_position(0, terrain.world_size);
    // Heading 0 looks along negative z, and a quarter turn of pi/2 along negative x: (0, 0, -1)
    // and (-1, 0, 0).
    Vec3 ahead{-std::sin(place.heading), 0, -std::cos(place.heading)};

    float throttle[control_count] = {};
    throttle[1] = 1;
    ride_ticks(3 * 128, throttle);
    ASSERT_TRUE(all_finite());
    Vec3 moved = frame_position(0) - before;
    // The dot product with the unit vector ahead keeps only the distance made along the straight.
    // With heading 0, a move of (3, 0, -12) counts as 12 ft, and the 3 ft sideways count for
    // nothing.
    double forward = moved.x * ahead.x + moved.z * ahead.z;
    Bike *b = slot_bike(0);
    EXPECT_GT(forward, 10) << "the player's bike went " << forward << " ft along the straight; gear "
                           << b->controls.gear << " clutch " << b->controls.clutch << " rpm " << b->drive.engine_speed
                           << " crashed " << bike_crashed(b) << " barrier " << track_gates.start[0].drop;
    // Robots without an auto pilot stand at the gate.
    Vec3 robot = frame_position(1);
    GridPlace robot_place = grid_position(1, terrain.world_size);
    // Measured on the ground plane, so the height at which the frame rides does not enter into it.
    EXPECT_LT(std::hypot(robot.x - robot_place.x, robot.z - robot_place.z), 5);
}

// Goes through three resets: a first load, a second on the same track that must keep what is
// loaded, and a third on another track with a different lineup. The hash and the statue array tell
// a kept track from a new one.
TEST_F(RaceOnGameData, AnotherTrackRebuildsEveryBikeAndTheSameTrackIsKept)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_robot, lineup_human, lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    EXPECT_EQ(race.local_slot, 1);
    EXPECT_FALSE(slot_has_bike(2)) << "a second Human is dropped";
    EXPECT_EQ(race.race_laps, 3);
    // Half of an odd number of laps is rounded up: 3 laps give 2.
    EXPECT_EQ(race.half_race_lap, 2);
    uint8_t first_hash[track_hash_size];
    // Copied out, because the later comparisons need the hash as it was after this load and not
    // what track_hash() returns by then.
    memcpy(first_hash, track_hash(), track_hash_size);
    const Statue *statues_before = statues.items; // a reload would make new ones

    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    EXPECT_EQ(statues.items, statues_before) << "the same track was loaded again";
    EXPECT_EQ(memcmp(first_hash, track_hash(), track_hash_size), 0);

    ASSERT_TRUE(select_track("tarvisko"));
    int three[slot_count] = {lineup_human, lineup_robot, lineup_robot};
    ASSERT_TRUE(reset_race(three, false, false, 0, 2, 0));
    EXPECT_EQ(current_track.dir, "tarvisko");
    EXPECT_NE(memcmp(first_hash, track_hash(), track_hash_size), 0);
    EXPECT_EQ(race.standings_count, 3);
    for (int i = 0; i < 3; i++) {
        // The grid is worked out from terrain.world_size after the reset, so the bikes are
        // measured against the track that is loaded now.
        GridPlace place = grid_position(i, terrain.world_size);
        Vec3 p = frame_position(i);
        EXPECT_LT(std::hypot(p.x - place.x, p.z - place.z), 5) << "slot " << i << " stands on the new grid";
    }
    float idle[control_count] = {};
    // One second of simulation shows that the rebuilt bikes can be stepped, not just placed.
    ride_ticks(128, idle);
    EXPECT_TRUE(all_finite());
}

// The player waits on the grid until the gate drops, then opens the throttle:
// the wait must leave nothing behind that holds the bike back.
TEST_F(RaceOnGameData, ThrottleAtTheDropAfterWaitingOnTheGrid)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    float idle[control_count] = {};
    // The count is worked out once, before the first tick moves race.tick, so the ride ends at the
    // drop.
    ride_ticks(race.start_tick - race.tick, idle);
    // Taken after the wait, so that any settling on the grid does not count as distance ridden.
    Vec3 before = frame_position(0);
    GridPlace place = grid_position(0, terrain.world_size);
    Vec3 ahead{-std::sin(place.heading), 0, -std::cos(place.heading)};
    float throttle[control_count] = {};
    throttle[1] = 1;
    ride_ticks(3 * 128, throttle);
    Vec3 moved = frame_position(0) - before;
    // More is asked than the 10 ft of the test that drops the gate at once, since there the
    // throttle is opened against a barrier still falling.
    EXPECT_GT(moved.x * ahead.x + moved.z * ahead.z, 25) << "in the first 3 s after the drop";
    EXPECT_FALSE(bike_crashed(slot_bike(0)));
}

// A lineup of zeros is not refused: slot 0 gets a robot and there is no local rider. The second
// reset keeps the track selected but has a reload requested, and must clear that request once it
// has honoured it.
TEST_F(RaceOnGameData, EmptyLineupRacesOneRobotAndReloadIsHonoured)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int empty[slot_count] = {};
    ASSERT_TRUE(reset_race(empty, false, false, 0, 1000, 0));
    EXPECT_EQ(race.local_slot, no_slot);
    ASSERT_TRUE(slot_has_bike(0));
    EXPECT_EQ(race.slots[0].kind, slot_robot);
    // Called directly, since ride_ticks would look for a bike in the local slot and there is none
    // here.
    race_tick();
    current_track.reload_requested = true;
    ASSERT_TRUE(reset_race(empty, false, false, 0, 1000, 0));
    EXPECT_FALSE(current_track.reload_requested);
}

// The lap demos of the track in the home directory, as the time trial
// leaves them: none at the start of the test.
struct TimeTrialDemos {
    TimeTrialDemos()
    {
        remove_data(lap_demo_name("lastlap").c_str());
        remove_data(lap_demo_name("fastlap").c_str());
    }
    ~TimeTrialDemos()
    {
        stop_demo_recording();
        close_demo_playback();
    }
    bool recording_lap() const { return demo_recording.file && demo_recording.lap; }
    bool ghost_riding() const { return demo_playback.file && demo_playback.ghost; }
};

// The attempt starts three gates before the first lap's end; every lap after
// that is timed from the lap line, and the rider goes on from it.
TEST_F(RaceOnGameData, TimeTrialTimesEachLapFromTheLapLine)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    ASSERT_TRUE(reset_race(nullptr, false, false, 0, 1, 0));
    TimeTrialDemos demos; // the track directory is known now
    const int F = track_gates.first_count, N = track_gates.normal_count;
    ASSERT_GT(track_gates.checkpoint_count, 0);
    EXPECT_TRUE(race.time_trial);
    EXPECT_EQ(race.tick, 300 * 128);
    ASSERT_EQ(race.local_slot, 0);
    const int c = std::max(F - 3, 0);
    EXPECT_EQ(race.slots[0].gates.position, c);
    const TimingGate &at = track_gates.checkpoints[gate_checkpoint(c)];
    Vec3 p = frame_position(0);
    EXPECT_LT(std::hypot(p.x - at.position[0], p.z - at.position[2]), 5) << "placed at the checkpoint";
    EXPECT_FALSE(demo_playback.file) << "no ghost before a lap was kept";
    EXPECT_FALSE(demo_recording.file);

    for (int s = c; s < F; s++)
        ride_through(0, s);
    EXPECT_EQ(race.last_lap, 0) << "no lap timed yet";
    EXPECT_EQ(race.best_lap, 0);
    EXPECT_FALSE(fast_lap_exists()) << "the run-up is no lap to keep";
    EXPECT_TRUE(demos.recording_lap()) << "the attempt is recorded from the lap line";
    EXPECT_EQ(race.slots[0].gates.position, F) << "the lap line passed again at once";
    int lap_start = race.slots[0].gates.times[F - 1];
    EXPECT_EQ(lap_start, race.tick);

    for (int s = F; s < F + N; s++) {
        if (s == F + N - 1)
            ride_ticks_idle(20);
        ride_through(0, s);
    }
    int lap = race.tick - 1 - lap_start;
    EXPECT_GT(lap, 20);
    EXPECT_EQ(race.last_lap, lap);
    EXPECT_EQ(race.best_lap, lap);
    EXPECT_TRUE(fast_lap_exists()) << "a faster lap than no ghost";
    EXPECT_TRUE(demos.ghost_riding()) << "the kept lap rides as the ghost";
    EXPECT_TRUE(demos.recording_lap()) << "the next attempt is recorded";
    EXPECT_EQ(race.slots[0].gates.position, F);
    EXPECT_FALSE(race.slots[0].gates.finished) << "a time trial never ends";
    EXPECT_FALSE(race.results_final);
}

// With one lap to ride, the first F positions are the whole race. The player finishes while the
// robot still stands at the start, which separates one rider being finished from the results being
// final.
TEST_F(RaceOnGameData, OneLapRaceEndsWhenTheLastRiderCompletesHisLap)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int writes = 0;
    race_seams.write_results = [&] { writes++; };
    int lineup[slot_count] = {lineup_human, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1, 0));
    const int F = track_gates.first_count;
    race.start_tick = race.tick;
    for (int s = 0; s < F; s++)
        ride_through(0, s);
    EXPECT_EQ(race.slots[0].gates.position, F);
    EXPECT_TRUE(is_finished(0));
    EXPECT_FALSE(race.results_final) << "the robot is waited for";
    for (int s = 0; s < F; s++)
        ride_through(1, s);
    EXPECT_TRUE(race.slots[1].gates.finished);
    ASSERT_TRUE(race.results_final);
    // The results are written once, when the last rider is in, and not once for each finisher.
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(race.final_count, 2);
    EXPECT_EQ(race.final_results[0].slot, 0);
    EXPECT_EQ(race.final_results[0].penalty, 0);
    race_seams.write_results = nullptr;
}

// A bike the solver flings away (here: thrown far faster than anything
// ridden) comes back at the last gate its rider passed, at rest, on the ground.
TEST_F(RaceOnGameData, ABikeFlungAwayIsPutBackAtItsLastGate)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    race.start_tick = race.tick;
    // Passes positions 0 to 4, so the last gate passed is 4 and the next one due is 5, the two
    // numbers checked at the end.
    for (int s = 0; s < 5; s++)
        ride_through(1, s);
    ride_ticks_idle(64);
    Vec3 player = frame_position(0);
    Bike *flung = race.slots[1].bike;
    move_bike(flung, 60, 20, 60);
    // Each body gets the same velocity, so the bike flies off as a whole instead of being pulled
    // apart at its joints. 3000 ft/s is about 2000 mph.
    for (dBodyID body : flung->bodies)
        dBodySetLinearVel(body, 3000, 500, 0);
    // A single tick has to be enough to notice the bike and bring it back.
    ride_ticks_idle(1);
    ASSERT_TRUE(all_finite());
    const TimingGate &c = track_gates.checkpoints[gate_checkpoint(4)];
    Vec3 back = frame_position(1);
    EXPECT_LT(std::hypot(back.x - c.position[0], back.z - c.position[2]), 6);
    EXPECT_GT(back.y, terrain_height(terrain, (float)back.x, (float)back.z));
    EXPECT_LT(back.y, terrain_height(terrain, (float)back.x, (float)back.z) + 6);
    // Putting the bike back must also take away its speed, or it would fly off again from the
    // gate.
    EXPECT_LT(bike_speed(race.slots[1].bike), 5);
    EXPECT_EQ(race.slots[1].gates.position, 5) << "the gates passed stay passed";
    // The other rider rides on where he was.
    Vec3 still = frame_position(0);
    EXPECT_LT(std::hypot(still.x - player.x, still.z - player.z), 1);
}

// A stadium's wall is ground, and ground a bike at speed rides up: the boards
// in front of it hold a rider who runs straight at it, on every side.
TEST_F(RaceOnGameData, ARiderFlatOutAtAStadiumWallStaysOnTheFloor)
{
    for (const char *track : {"tarvisko", "orvala"}) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(select_track(track));
        int lineup[slot_count] = {lineup_human};
        ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
        race.start_tick = race.tick;
        float mid = terrain.world_size / 2;
        for (auto [dx, dz] :
             {std::pair{1.0f, 0.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{0.0f, -1.0f}}) {
            SCOPED_TRACE(testing::Message() << "towards " << dx << " " << dz);
            // The wall's foot: coming in from the stands, where the floor begins
            // (the lowest ground on the way; the course's jumps stand on it).
            auto height = [&](float t) { return terrain_height(terrain, mid + dx * t, mid + dz * t); };
            // Here floor is the lowest ground between the middle and the edge. It is set again
            // further down to the height at the bike's starting point.
            float floor = height(0), foot = 0;
            for (float t = 0; t < mid; t += 1)
                floor = std::min(floor, height(t));
            // Walks inward from the edge and stops at the first spot within half a foot of the
            // lowest ground. If the stands end 300 ft from the middle, foot comes out at about
            // 300; if no spot is found it stays 0 and the ASSERT below fails.
            for (float t = mid - 1; t > 0 && foot == 0; t -= 1)
                if (height(t) < floor + 0.5f)
                    foot = t;
            ASSERT_GT(foot, 100);
            // The bike starts 25 ft short of the foot, so a ride of less than 25 ft has not
            // reached it.
            float x = mid + dx * (foot - 25), z = mid + dz * (foot - 25);
            floor = terrain_height(terrain, x, z);
            Bike *b = slot_bike(0);
            reset_bike(b);
            // The inverse of the heading rule used on the start straight: towards (1, 0) gives
            // -pi/2, and -sin(-pi/2) is 1 again.
            rotate_bike(b, 0, 1, 0, std::atan2(-dx, -dz));
            move_bike(b, x, floor + 1, z);
            for (dBodyID body : b->bodies)
                dBodySetLinearVel(body, 60 * dx, 0, 60 * dz);
            float throttle[control_count] = {};
            throttle[1] = 1;
            float highest = 0, furthest = 0;
            // Stepped one tick at a time to catch the peak of the ride. A bike that climbed the
            // wall and slid back down would look fine if only its last position were checked.
            for (int i = 0; i < 3 * 128; i++) {
                ride_ticks(1, throttle);
                Vec3 at = frame_position(0);
                highest = std::max(highest, static_cast<float>(at.y) - floor);
                furthest = std::max(furthest, static_cast<float>((at.x - x) * dx + (at.z - z) * dz));
            }
            ASSERT_TRUE(all_finite());
            EXPECT_LT(furthest, 25) << "the rider got past the wall's foot";
            EXPECT_LT(highest, 6) << "the rider rode up the wall";
        }
    }
}

// A rider who falls far off the course (here: over a stadium's boards) is
// put back at his last gate once he comes to rest; one who falls by the
// course is picked up where he lies.
TEST_F(RaceOnGameData, ARiderFallenFarOffTheCourseIsPutBackAtHisLastGate)
{
    ASSERT_TRUE(select_track("orvala"));
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    race.start_tick = race.tick;
    for (int s = 0; s < 3; s++)
        ride_through(0, s);
    const TimingGate &last = track_gates.checkpoints[gate_checkpoint(2)];
    struct Case {
        const char *what;
        float off; // feet out from the last gate, square to the course
        bool put_back;
    };
    for (const Case &c : {Case{"beside the course", 8, false}, Case{"far off it", 200, true}}) {
        SCOPED_TRACE(c.what);
        Bike *b = slot_bike(0);
        // Swapping x and z and negating one gives a vector square to the course, and dividing by
        // its length makes off a distance in feet. A direction of x 3 and z 4 gives (4, -3), and
        // 200 ft out is then (160, -120).
        float dx = last.direction[2], dz = -last.direction[0], len = std::hypot(dx, dz);
        float x = last.position[0] + dx / len * c.off, z = last.position[2] + dz / len * c.off;
        reset_bike(b);
        move_bike(b, x, terrain_height(terrain, x, z) + 1, z);
        crash_bike(b);
        ride_ticks_idle(2 * 128); // down, at rest, the crash timer running out
        Vec3 at = frame_position(0);
        double from_gate = std::hypot(at.x - last.position[0], at.z - last.position[2]);
        if (c.put_back) {
            EXPECT_LT(from_gate, 6);
            EXPECT_FALSE(bike_crashed(b));
        } else {
            // Four feet are allowed for the tumble, so the rider beside the course must still lie
            // more than 4 ft from the gate he would have been put back at.
            EXPECT_GT(from_gate, c.off - 4);
        }
        EXPECT_EQ(race.slots[0].gates.position, 3) << "the gates passed stay passed";
    }
}

// A remote rider knocked into the simulation who blows up is stilled and put
// to rest, to be posed from his states again; the others ride on.
TEST_F(RaceOnGameData, ARemoteRiderFlungAwayRestsAgain)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    Bike *remote = race.slots[1].bike;
    // The robot's bike plays the remote rider: the slot's kind is what marks it as posed from
    // states, and it is set back at the end.
    race.slots[1].kind = slot_replayed;
    activate_bike(remote);
    for (dBodyID body : remote->bodies)
        dBodySetLinearVel(body, 3000, 500, 0);
    // Called on its own instead of through race_tick, so nothing else can have stilled the bike.
    bring_back_runaway_bikes();
    EXPECT_FALSE(bike_is_active(remote));
    for (dBodyID body : remote->bodies)
        EXPECT_EQ(dBodyGetLinearVel(body)[0], 0);
    race.slots[1].kind = slot_robot;
}

// Online the player keeps his feet down on the grid; rolling three feet
// before the drop holds him until fifteen seconds after it.
TEST_F(RaceOnGameData, OnlineFalseStartHoldsTheRiderFifteenSecondsPastTheStart)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    race.online = true;
    race.start_gate = 0;
    // Leaves 600 ticks before the drop, so that both the wait and the roll below happen ahead of
    // it.
    race.start_tick = race.tick + 600;
    float idle[control_count] = {};
    ride_ticks(10, idle);
    EXPECT_EQ(race.hold_ticks, 0) << "standing still";
    EXPECT_EQ(slot_bike(0)->controls.sit, 1) << "feet down before the drop";
    // Four feet is past the three that are allowed.
    move_bike(slot_bike(0), 4, 0, 0);
    int tick = race.tick;
    ride_ticks(1, idle);
    // The hold runs from the current tick to 15 seconds past the start. Ten ticks after start_tick
    // was set there are 590 left to the drop, so it is 1920 + 590 = 2510.
    EXPECT_EQ(race.hold_ticks, 15 * 128 + race.start_tick - tick);
    EXPECT_STREQ(message_line(0), "15 second false start penalty");
    float throttle[control_count] = {};
    throttle[1] = 1;
    // Full throttle is asked for, yet the hold wins: the throttle is shut and both brakes are on,
    // while the hold counts down by one.
    ride_ticks(1, throttle);
    const BikeControls &held = slot_bike(0)->controls;
    EXPECT_EQ(held.throttle, 0);
    EXPECT_EQ(held.front_brake, 1);
    EXPECT_EQ(held.rear_brake, 1);
    EXPECT_EQ(race.hold_ticks, 15 * 128 + race.start_tick - tick - 1);
    race.online = false;
}

TEST_F(RaceOnGameData, TrackInfoHoldsSixLinesEndingInTheHash)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_human};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 1000, 0));
    std::string text = track_info_text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for the first line.
    EXPECT_EQ(text.rfind("dir=zaroviruru\n", 0), 0u);
    size_t h = text.find("hash=");
    ASSERT_NE(h, std::string::npos);
    // From "hash=" to the end there are 5 characters of key, 40 of hash and one newline, so
    // nothing follows the hash line.
    EXPECT_EQ(text.size() - h, 5u + 40 + 1);
    save_track_info();
    std::ifstream saved(home + "/zaroviruru.trackinfo");
    EXPECT_TRUE(saved.good() || std::filesystem::exists(std::string(roots(0)) + "zaroviruru.trackinfo"));
}
} // namespace
