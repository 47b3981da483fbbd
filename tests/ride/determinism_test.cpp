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

uint64_t ride_hash()
{
    RideOptions o;
    o.track = default_track;
    o.bike = stock_bike;
    o.script = write_temp_file("determinism.txt", determinism_script);
    o.seconds = 20;
    o.bikes = 4;
    RideScene scene;
    std::string error;
    EXPECT_TRUE(open_ride_scene(&scene, o, &error)) << error;
    while (scene.tick < 20 * 128)
        ride_tick(&scene);
    uint64_t h = ride_scene_hash(scene);
    close_ride_scene(&scene);
    return h;
}
} // namespace

// Any change of the physics, the step order, the stock bike or the default
// track changes this hash. When the change is meant, put the new value here.
constexpr uint64_t stored_ride_hash = 0xb87841f7b6a7d975;

TEST(Determinism, TwentySecondsOfFourBikesHashAsStored)
{
    if (!default_track_present())
        GTEST_SKIP() << "the generated game data has no default track";
    uint64_t first = ride_hash(), second = ride_hash();
    EXPECT_EQ(first, second) << "the same ride twice in one run differs";
    EXPECT_EQ(first, stored_ride_hash) << "hash 0x" << std::hex << first;
}
