#include <cinttypes>
#include <cstdlib>

#include "core/app.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/race_erosion.h"
#include "ride_fixture.h"
#include "robots/auto_pilot.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/step_ride.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
// A fixed ride: four bikes from the grid, throttle, a weave and the brakes.
const char determinism_script[] = "0 throttle 1\n"
                                  "3 steer 0.4\n"
                                  "5 steer -0.4\n"
                                  "7 steer 0\n"
                                  "9 throttle 0.5\n"
                                  "12 front_brake 1\n"
                                  "12 throttle 0\n"
                                  "14 front_brake 0\n"
                                  "14 throttle 1\n"
                                  "14 sit 1\n"
                                  "17 lean -1\n";

// Forty bikes off the grid in a pack: they rub and bump, so the bike-to-bike
// collisions count in the hash.
const char pack_script[] = "0 throttle 0.6\n"
                           "4 steer 0.3\n"
                           "6 steer 0\n"
                           "8 steer -0.3\n"
                           "10 steer 0\n"
                           "12 throttle 0.3\n"
                           "13 throttle 0.6\n";

uint64_t ride_hash(const char *script, int bikes, int seconds)
{
    RideOptions o;
    o.track = default_track;
    o.bike = stock_bike;
    o.script = write_temp_file("determinism.txt", script);
    o.seconds = seconds;
    o.bikes = bikes;
    RideScene scene;
    std::string error;
    EXPECT_TRUE(open_ride_scene(&scene, o, &error)) << error;
    while (scene.tick < seconds * 128)
        ride_tick(&scene);
    uint64_t h = ride_scene_hash(scene);
    close_ride_scene(&scene);
    return h;
}
} // namespace

// Any change of the physics, the step order, the stock bike or the default
// track changes this hash. When the change is meant, put the new value here.
constexpr uint64_t stored_ride_hash = 0xd367e15a4a413fb0;

TEST(Determinism, TwentySecondsOfFourBikesHashAsStored)
{
    if (!default_track_present())
        GTEST_SKIP() << "the generated game data has no default track";
    uint64_t first = ride_hash(determinism_script, 4, 20), second = ride_hash(determinism_script, 4, 20);
    EXPECT_EQ(first, second) << "the same ride twice in one run differs";
    EXPECT_EQ(first, stored_ride_hash) << "hash 0x" << std::hex << first;
}

constexpr uint64_t stored_pack_hash = 0x7d75ad64e83496f1;

TEST(Determinism, TwelveSecondsOfFortyBikesInAPackHashAsStored)
{
    if (!default_track_present())
        GTEST_SKIP() << "the generated game data has no default track";
    uint64_t h = ride_hash(pack_script, 40, 12);
    EXPECT_EQ(h, stored_pack_hash) << "hash 0x" << std::hex << h;
}

namespace
{
void hash_positions(uint64_t *h, const Bike *bike)
{
    for (dBodyID body : bike->bodies) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(dBodyGetPosition(body));
        for (size_t i = 0; i < 3 * sizeof(dReal); i++) {
            *h ^= p[i];
            *h *= 1099511628211ull;
        }
    }
}

// Forty expert robots on the default track digging ruts of strength 1 (as
// "--erode 1"), the gate dropping after a second: the race tick's whole
// path, robots, ruts and the pack's collisions, four seconds of it.
uint64_t robot_race_hash()
{
    // The race's home of its own (no learned lines but the build's), given
    // back to the ride tests afterwards.
    std::string ride_home = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    std::string home = enter_game_data_home("determinism");
    uint64_t h = 14695981039346656037ull;
    scan_tracks();
    EXPECT_TRUE(select_track(default_track));
    app.engine.erosion_strength = 1024;
    create_physics_world();
    init_replay();
    init_erosion();
    init_robots();
    int lineup[slot_count] = {};
    for (int i = 0; i < 40; i++)
        lineup[i] = lineup_robot;
    race.tick = 1; // the seed
    if (reset_race(lineup, false, false, 0, 1000, 2)) {
        race.start_tick = race.tick + 128;
        while (race.tick < race.start_tick + 4 * 128)
            race_tick();
        for (const RaceSlot &s : race.slots)
            if (s.bike)
                hash_positions(&h, s.bike);
    } else {
        ADD_FAILURE() << "the race did not start";
    }
    destroy_race_bikes();
    release_race_track();
    destroy_physics_world();
    race_seams = {};
    app.engine.erosion_strength = 0;
    leave_game_data_home(home);
    setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
    setenv("XDG_DATA_HOME", ride_home.c_str(), 1);
    reset_data_roots();
    return h;
}
} // namespace

// The race tick's path, as the game and trialto-race run it. Any change of
// the physics, the robots, the ruts, the step order or the default track's
// data or racing lines changes this hash. When the change is meant, put the
// new value here.
constexpr uint64_t stored_robot_race_hash = 0x00fd4ab3f5dafc3e;

TEST(Determinism, FourSecondsOfFortyRobotsDiggingRutsHashAsStored)
{
    if (!game_data_built() || !default_track_present())
        GTEST_SKIP() << "build the game_data target first";
    uint64_t h = robot_race_hash();
    EXPECT_EQ(h, stored_robot_race_hash) << "hash 0x" << std::hex << h;
}
