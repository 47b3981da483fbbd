#include <cinttypes>

#include "ride_fixture.h"
#include "sim/step_ride.h"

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
