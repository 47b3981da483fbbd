// Bikes dropped onto the ground must come to rest on their tyres: not sink
// through, not bounce away, not blow up. The bike step's suspension and rider
// springs are stood in for by plain springs here, so that only the assembly,
// the tyre contacts and the world step are under test.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/datafile.h"
#include "sim/collision.h"
#include "sim_fixture.h"
#include "track/ground.h"

namespace
{

void motor(dJointID j, bool slider, double force)
{
    // A motor that pushes with `force`, or only brakes when the force is negative.
    int vel = dParamVel, fmax = dParamFMax;
    if (slider) {
        dJointSetSliderParam(j, vel, force >= 0 ? 100 : 0);
        dJointSetSliderParam(j, fmax, std::fabs(force));
    } else {
        dJointSetHingeParam(j, vel, force >= 0 ? 100 : 0);
        dJointSetHingeParam(j, fmax, std::fabs(force));
    }
}

void hold(Bike *bike)
{
    dJointID fork = bike->joints[joint_fork], pivot = bike->joints[joint_swingarm_pivot];
    double p = dJointGetSliderPosition(fork), r = dJointGetSliderPositionRate(fork);
    double ramp = std::clamp(-32 * p, 0.0, 1.0);
    motor(fork, true, ((0.05 - p) * bike->suspension.fork_spring_rate - 40 * r) * ramp);
    double a = dJointGetHingeAngle(pivot), w = dJointGetHingeAngleRate(pivot);
    motor(pivot, false, ((0.1 - a) * 2500 - 150 * w) * std::clamp(-32 * a / 0.53, 0.0, 1.0));
    for (int j : {joint_front_axle, joint_rear_axle}) {
        dJointSetHingeParam(bike->joints[j], dParamVel, 0);
        dJointSetHingeParam(bike->joints[j], dParamFMax, 250);
    }
    // The rider held at his rest place on the frame.
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    const float *rp = bike->model.rider_position, *fp = bike->model.frame_position;
    dVector3 rest, vf;
    dBodyGetRelPointPos(frame, rp[0] - fp[0], rp[1] - fp[1], rp[2] - fp[2], rest);
    const dReal *at = dBodyGetPosition(rider), *vr = dBodyGetLinearVel(rider);
    dBodyGetPointVel(frame, at[0], at[1], at[2], vf);
    double f[3];
    for (int k = 0; k < 3; k++)
        f[k] = 3000 * (rest[k] - at[k]) - 150 * (vr[k] - vf[k]);
    dBodyAddForce(rider, f[0], f[1], f[2]);
    dBodyAddForceAtPos(frame, -f[0], -f[1], -f[2], at[0], at[1], at[2]);
}

void run(std::vector<Bike *> &bikes, const Terrain &t, int ticks)
{
    for (int i = 0; i < ticks; i++) {
        for (Bike *b : bikes) {
            collision_pass(b, t);
            hold(b);
        }
        step_physics_world();
    }
}

// Height of the wheel's centre over the ground below it, less the tyre's outer radius.
double clearance(const Bike *bike, int wheel, const Terrain &t)
{
    Torus w = bike_wheel_torus(bike, wheel);
    double ground = terrain_height(t, static_cast<float>(w.centre.x), static_cast<float>(w.centre.z));
    return w.centre.y - ground - w.core_radius - w.tube_radius;
}

// Without the bike step's balance a bike on ground that is not perfectly
// level slowly topples; `upright` asks for the full rest of level ground.
void expect_at_rest(const Bike *bike, const Terrain &t, int index, bool upright = true)
{
    for (int body = 0; body < bike_body_count; body++)
        for (int k = 0; k < 3; k++)
            ASSERT_TRUE(std::isfinite(dBodyGetPosition(bike->bodies[body])[k])) << index;
    if (!upright) {
        EXPECT_LT(bike_speed(bike), 4) << "bike " << index << " thrown about";
        for (int wheel : {wheel_front, wheel_rear})
            EXPECT_GT(clearance(bike, wheel, t), -bike->model.front_tyre_radius) << "tyre sank, bike " << index;
        return;
    }
    EXPECT_LT(bike_speed(bike), 0.5) << index;
    for (int wheel : {wheel_front, wheel_rear}) {
        double c = clearance(bike, wheel, t);
        EXPECT_GT(c, -0.2) << "tyre sank, bike " << index;
        EXPECT_LT(c, 0.02) << "tyre off the ground, bike " << index;
        EXPECT_GT(bike->wheels[wheel].load, 0) << index;
    }
    dVector3 up;
    dBodyVectorToWorld(bike->bodies[body_frame], 0, 1, 0, up);
    EXPECT_GT(up[1], 0.95) << "bike " << index << " fell over";
    EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), bike->bodies[body_rider]);
}

} // namespace

TEST_F(BikeTest, ABikeDroppedFromTwoFeetSettlesOnItsTyres)
{
    move_bike(bike, 30, 2, 30);
    std::vector<Bike *> bikes{bike};
    run(bikes, ground, 256);
    expect_at_rest(bike, ground, 0);
}

// Drops 40 bikes at the first flat places of the ground, 5 ft apart.
void drop_forty(const Terrain &t, float step, bool upright)
{
    std::vector<Bike *> bikes;
    auto flat = [&](float x, float z) {
        float across = 0, h0 = terrain_height(t, x, z);
        for (float s = 0; s <= 7; s += 0.5f) {
            across = std::max(across, std::fabs(terrain_height(t, x + 1, z + s) - terrain_height(t, x - 1, z + s)));
            across = std::max(across, std::fabs(terrain_height(t, x, z + s) - h0) / 8);
        }
        return across < 0.05f;
    };
    float margin = 20;
    for (float z = margin; z < t.world_size - margin && bikes.size() < 40; z += 10)
        for (float x = margin; x < t.world_size - margin && bikes.size() < 40; x += step) {
            if (!flat(x, z))
                continue;
            Bike *b =
                create_bike("450sxf(2018)", static_cast<int>(bikes.size()), "1", nullptr, nullptr, nullptr, nullptr);
            float highest = -1e9f;
            for (float s = 0; s <= 7; s += 0.25f)
                highest = std::max(highest, terrain_height(t, x, z + s));
            move_bike(b, x, highest + 2, z);
            bikes.push_back(b);
        }
    ASSERT_EQ(bikes.size(), 40u) << "not enough flat places";
    run(bikes, t, 256);
    for (int i = 0; i < 40; i++)
        expect_at_rest(bikes[i], t, i, upright);
    for (Bike *b : bikes)
        destroy_bike(b);
    dJointGroupEmpty(physics.contacts);
}

TEST(Drop, FortyBikesOnTheDefaultTrackSettle)
{
    // The game data the build generates; TRIALTO_GAME_DATA may name another folder.
    const char *data = getenv("TRIALTO_GAME_DATA");
    std::filesystem::path dir = data ? data : TRIALTO_BINARY_DIR;
    if (!std::filesystem::exists(dir / "zzzz.saf"))
        GTEST_SKIP() << "no generated game data in " << dir;
    setenv("QZ_HOME", dir.c_str(), 1);
    reset_data_roots();
    file_list();
    Terrain track{};
    ASSERT_TRUE(load_ground(&track, "@zaroviruru", 0));
    drop_forty(track, 5, false);
    free_ground(&track);
    reset_data_roots();
    unsetenv("QZ_HOME");
}

TEST(Drop, FortyBikesSideBySideOnRollingGroundSettleAlike)
{
    Terrain rolling{};
    init_terrain(&rolling, 7, 1.0f); // 256 ft square
    for (int row = 0; row < rolling.side; row++)
        for (int col = 0; col < rolling.side; col++)
            set_height(rolling, col, row, 2.0f * std::sin(row / 15.0f) + 0.5f * std::sin(row / 4.0f));
    std::vector<Bike *> bikes;
    for (int i = 0; i < 40; i++) {
        Bike *b = create_bike("450sxf(2018)", i, "1", nullptr, nullptr, nullptr, nullptr);
        float x = 20 + 5.0f * i, z = 100 + 3.0f * (i % 7);
        float highest = std::max(terrain_height(rolling, x, z + 1.11f), terrain_height(rolling, x, z + 6));
        for (float s = 0; s <= 7; s += 0.25f)
            highest = std::max(highest, terrain_height(rolling, x, z + s));
        move_bike(b, x, highest + 2, z);
        bikes.push_back(b);
    }
    run(bikes, rolling, 256);
    for (int i = 0; i < 40; i++)
        expect_at_rest(bikes[i], rolling, i);
    for (Bike *b : bikes)
        destroy_bike(b);
    dJointGroupEmpty(physics.contacts);
    free_terrain_arrays(&rolling);
}
