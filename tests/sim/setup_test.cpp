/*
 * Checks how the player's settings reach a bike. A whole BikeSetup goes in through apply_setup,
 * which can refuse it, while the single setters and the reading functions are called directly with
 * one setting at a time. Results are read back from the bike's stability, suspension, drive and
 * aids, and often compared with the figures in bike->model. BikeTest builds a new bike for each
 * test, but the message list and the refusal count outlive it.
 */
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/setup.h"
#include "sim/setup.h"
#include "sim_fixture.h"

namespace
{

BikeSetup default_values()
{
    BikeSetup v;
    set_number(v.max_dab_speed, 20);
    set_number(v.rider_mass_distribution, 0.4);
    return v;
}

// The difference between two readings is the number of messages added in between, so earlier
// tests' messages do not matter.
int message_count()
{
    return messages.write_index;
}

} // namespace

TEST_F(BikeTest, StabilityFiftyReachesTheBikeThroughTheSettings)
{
    BikeSetup setup;
    apply_stability_preset(setup, 50);
    reset_setup_refusals();
    ASSERT_TRUE(apply_setup(bike, setup, 0));
    EXPECT_FLOAT_EQ(bike->stability.roll_damping, 65);
    EXPECT_NEAR(bike->stability.restricted_lock_angle, 7.5 * M_PI / 180, 1e-6);
    EXPECT_FLOAT_EQ(bike->stability.roll_limit_factor, 21);

    // The player's choices become aid bits; arcade physics never online.
    select_choice(setup.stop_wheelies, "Front Only");
    select_choice(setup.arcade, "Yes");
    // The same setup is applied twice below with a different last argument: true (online) must
    // drop the arcade bit, false must let it through.
    select_choice(setup.rear_brake, "Antilock");
    ASSERT_TRUE(apply_setup(bike, setup, 0, true));
    // Masking with both wheelie bits and comparing with one also proves that the other is clear.
    EXPECT_EQ(bike->aids & (aid_wheelie_drive_cut | aid_wheelie_brake_release), aid_wheelie_brake_release);
    EXPECT_FALSE(bike->aids & aid_arcade);
    EXPECT_TRUE(bike->aids & aid_rear_antilock);
    ASSERT_TRUE(apply_setup(bike, setup, 0, false));
    EXPECT_TRUE(bike->aids & aid_arcade);
}

TEST_F(BikeTest, SettersConvertAndClamp)
{
    // Miles per hour become feet per second: 60 * 1.4666667 = 88, and 5 gives 7.3333.
    set_max_dab_speed(bike, 60);
    EXPECT_NEAR(bike->stability.max_dab_speed, 88, 1e-3);
    set_max_dab_speed(bike, 5);
    EXPECT_NEAR(bike->stability.max_dab_speed, 7.3333335f, 1e-4);
    float base = bike->model.fork_hs_compression;
    struct Case {
        float setting;
        float factor;
    } cases[] = {{150, 4}, {103, 4}, {50, 1}, {0, 0.25f}, {75, 2}};
    // The factor doubles every 25 points from 1 at 50: 75 gives 2 and 0 gives 0.25. It stops at 4,
    // reached at 100; unclamped, 103 would give about 4.35.
    for (const Case &c : cases) {
        set_fork(bike, c.setting, 50, 50, 50, 50, 50, 0);
        EXPECT_NEAR(bike->suspension.fork_hs_compression, c.factor * base, 1e-3) << c.setting;
    }
    // Settings at the ends of their scales must land exactly on the ends of the model's ranges.
    set_fork(bike, 50, 0, 50, 100, 100, 0, 100);
    EXPECT_FLOAT_EQ(bike->suspension.fork_ls_compression, -bike->model.fork_ls_compression_span);
    EXPECT_FLOAT_EQ(bike->suspension.fork_ls_rebound, bike->model.fork_ls_rebound_span);
    EXPECT_FLOAT_EQ(bike->suspension.fork_spring_rate, bike->model.fork_spring_rate[1]);
    EXPECT_FLOAT_EQ(bike->suspension.fork_oil_level, bike->model.fork_oil_level[1]);
    // 400 degrees is held at half a turn.
    set_roll_limit_angle(bike, 400);
    EXPECT_FLOAT_EQ(bike->stability.roll_limit_angle, static_cast<float>(M_PI));
    set_restricted_lock(bike, 5);
    EXPECT_NEAR(bike->stability.restricted_lock_angle, 0.0872665, 1e-6);
    set_stop_wheelies(bike, 2);
    EXPECT_EQ(bike->aids & (aid_wheelie_drive_cut | aid_wheelie_brake_release), aid_wheelie_brake_release);
    set_arcade(bike, 1, true);
    EXPECT_FALSE(bike->aids & aid_arcade); // never while connected
}

TEST_F(BikeTest, SprocketsGiveTheFinalDrive)
{
    EXPECT_FLOAT_EQ(bike->drive.final_drive, 48.0f / 13);
    // The offsets are teeth added to the stock pair: 13 - 2 = 11 in front, 48 + 2 = 50 behind.
    set_sprockets(bike, -2, 2);
    EXPECT_FLOAT_EQ(bike->drive.final_drive, 50.0f / 11);
    set_sprockets(bike, -9, 9); // clamped to +-2
    EXPECT_FLOAT_EQ(bike->drive.final_drive, 50.0f / 11);
    char text[32];
    front_sprocket_reading(bike, -2, text, sizeof text);
    EXPECT_STREQ(text, "11.00 teeth");
}

TEST_F(BikeTest, RiderMassDistributionMovesMassBetweenRiderAndFrame)
{
    float total = bike->stability.total_mass;
    set_rider_mass_distribution(bike, 0.5f);
    dMass rider, frame;
    dBodyGetMass(bike->bodies[body_rider], &rider);
    dBodyGetMass(bike->bodies[body_frame], &frame);
    EXPECT_NEAR(rider.mass, bike->model.rider_mass / 2, 1e-5);
    EXPECT_NEAR(frame.mass, bike->model.frame_mass + bike->model.rider_mass / 2, 1e-5);
    EXPECT_NEAR(bike->stability.total_mass, total, 1e-4);
    // 0.9 leaves the rider no heavier than 0.5 did.
    set_rider_mass_distribution(bike, 0.9f);
    dBodyGetMass(bike->bodies[body_rider], &rider);
    EXPECT_NEAR(rider.mass, bike->model.rider_mass / 2, 1e-5);
}

// The first refusal, at tick 100, is silent. Another 5 ticks later adds the message, and one 11
// ticks after that is silent again. The count must be reset first, or an earlier refusal could
// shift this pattern.
TEST_F(BikeTest, TheMechanicRefusesAMovingBikeAndComplainsOnlyWhenPressed)
{
    reset_setup_refusals();
    BikeSetup v = default_values();
    set_number(v.roll_damping, 99);
    dBodySetLinearVel(bike->bodies[body_frame], 0.2, 0, 0);
    int before = message_count();
    EXPECT_FALSE(apply_setup(bike, v, 100));
    EXPECT_EQ(message_count(), before);
    EXPECT_FALSE(apply_setup(bike, v, 105));
    EXPECT_EQ(message_count(), before + 1);
    EXPECT_STREQ(message_line(0), "Settings not applied.  Mechanic can't keep up error.");
    EXPECT_FALSE(apply_setup(bike, v, 116));
    EXPECT_EQ(message_count(), before + 1);
    // A refused setup leaves the old value in place.
    EXPECT_FLOAT_EQ(bike->stability.roll_damping, 60);

    // 0.1 is slow enough to be accepted, where 0.2 was not.
    dBodySetLinearVel(bike->bodies[body_frame], 0.1, 0, 0);
    EXPECT_TRUE(apply_setup(bike, v, 117));
    EXPECT_FLOAT_EQ(bike->stability.roll_damping, 99);
    EXPECT_NEAR(bike->stability.max_dab_speed, 20 * 1.4666667f, 1e-4);
    EXPECT_NEAR(bike->mass_distribution, 0.4f, 1e-6);
}

TEST_F(BikeTest, SetupReadingsUseTheCatalogueConversions)
{
    char text[32];
    // The 376.303 lbf/ft noted below is 0.56 kg/mm, so the text shows half of it.
    fork_spring_reading(bike, 0, text, sizeof text);
    EXPECT_EQ(std::string(text), "0.280 kg/mm"); // 376.303 lbf/ft
    shock_preload_reading(bike, 100, text, sizeof text);
    EXPECT_EQ(std::string(text), "101.60 mm"); // a third of a foot
}
