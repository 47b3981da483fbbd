// Bikes dropped onto the ground with the real bike step and the default setup
// must settle on their suspension: not sink through, bounce away or blow up,
// and stand upright at rest on the dab once they have stopped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ride_fixture.h"
#include "sim/bike.h"
#include "sim/step.h"
#include "sim/step_ride.h"
#include "track/terrain.h"

namespace
{

// Height of the wheel's centre over the ground below it, less the tyre's outer radius.
double clearance(const Bike *bike, int wheel)
{
    const dReal *c = dBodyGetPosition(bike->bodies[wheel == wheel_front ? body_front_wheel : body_rear_wheel]);
    const BikeModel &m = bike->model;
    double outer =
        wheel == wheel_front ? m.front_rim_radius + m.front_tyre_radius : m.rear_rim_radius + m.rear_tyre_radius;
    return c[1] - terrain_height(terrain, static_cast<float>(c[0]), static_cast<float>(c[2])) - outer;
}

void expect_upright_at_rest(const Bike *bike, int index)
{
    ASSERT_TRUE(bike_state_finite(bike)) << "bike " << index << " blew up";
    EXPECT_FALSE(bike_crashed(bike)) << "bike " << index << " threw its rider";
    EXPECT_LT(bike_speed(bike), 0.5) << "bike " << index << " still moving";
    for (int wheel : {wheel_front, wheel_rear}) {
        double c = clearance(bike, wheel);
        EXPECT_GT(c, -0.2) << "tyre sank, bike " << index;
        EXPECT_LT(c, 0.02) << "tyre off the ground, bike " << index;
        EXPECT_GT(bike->wheels[wheel].load, 0) << "wheel " << wheel << " not touching, bike " << index;
    }
    EXPECT_LT(std::fabs(bike_lean_angle(bike->bodies[body_frame])), 0.2) << "bike " << index << " fell over";
}

// Puts the bikes, facing -z as built, two feet above the first places of the
// ground that are level across and gently sloped along, 5 ft apart; false
// when the ground has too few of them.
bool move_to_level_places(const std::vector<Bike *> &bikes)
{
    auto level = [](float x, float z) {
        float worst = 0, h0 = terrain_height(terrain, x, z);
        for (float s = 0; s <= 7; s += 0.5f) {
            worst = std::max(worst,
                             std::fabs(terrain_height(terrain, x + 1, z + s) - terrain_height(terrain, x - 1, z + s)));
            worst = std::max(worst, std::fabs(terrain_height(terrain, x, z + s) - h0) / 8);
        }
        return worst < 0.05f;
    };
    size_t placed = 0;
    float margin = 20, size = terrain.world_size;
    for (float z = margin; z < size - margin && placed < bikes.size(); z += 10)
        for (float x = margin; x < size - margin && placed < bikes.size(); x += 5) {
            if (!level(x, z))
                continue;
            float highest = -1e9f;
            for (float s = 0; s <= 7; s += 0.25f)
                highest = std::max(highest, terrain_height(terrain, x, z + s));
            reset_bike(bikes[placed]);
            move_bike(bikes[placed++], x, highest + 2, z);
        }
    return placed == bikes.size();
}

struct DropCase {
    const char *track;
    int bikes;
    bool level_places; // else the grid places of the ride
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.bikes << " on " << c.track << (c.level_places ? " at level places" : " on the grid");
}

class Drop : public ::testing::TestWithParam<DropCase>
{
};

} // namespace

// Two feet above the ground, no controls at all: on the grid (side by side at
// the default track's start, 5 ft apart on flat ground) or spread over the
// track's level places.
TEST_P(Drop, FromTwoFeetBikesSettleUprightWithinTwoSeconds)
{
    const DropCase &c = GetParam();
    if (std::string(c.track) != "flat" && !default_track_present())
        GTEST_SKIP() << "the generated game data has no default track";
    RideOptions o;
    o.track = c.track;
    o.bike = stock_bike;
    o.script = write_temp_file("still.txt", "0 throttle 0\n");
    o.bikes = c.bikes;
    o.drop = 2;
    RideScene scene;
    std::string error;
    ASSERT_TRUE(open_ride_scene(&scene, o, &error)) << error;
    bool placed = !c.level_places || move_to_level_places(scene.bikes);
    EXPECT_TRUE(placed) << "not enough level places";
    while (placed && scene.tick < 2 * 128)
        ride_tick(&scene);
    for (int i = 0; placed && i < c.bikes; i++)
        expect_upright_at_rest(scene.bikes[i], i);
    close_ride_scene(&scene);
}

INSTANTIATE_TEST_SUITE_P(Grounds, Drop,
                         ::testing::Values(DropCase{"flat", 1, false}, DropCase{"flat", 40, false},
                                           DropCase{default_track, 40, false}, DropCase{default_track, 40, true}));
