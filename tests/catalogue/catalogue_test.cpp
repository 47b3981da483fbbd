/*
 * Checks the built-in table of bike models: exact values in sample records, lookup by name with
 * its fallback, adjuster readings in workshop units, and the rules that every record must keep for
 * the simulation to behave. The tests only read the table, by index or by name, and change nothing
 * in it. The fallback has a second result besides the record, a message on the screen list, so its
 * test reads the newest message as well.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/messages.h"
#include "sim/bike_catalogue.h"

namespace
{

// Compares whole strings, so counting "250" does not take in the "250f" records.
int count_kind(const char *kind)
{
    int n = 0;
    for (int i = 0; i < bike_model_count(); i++)
        n += strcmp(bike_model_at(i).engine_kind, kind) == 0;
    return n;
}

// Returned as a std::string so that comparisons look at the text and not at pointers.
std::string newest_message()
{
    return message_line(0);
}

} // namespace

TEST(Catalogue, HoldsEightyRecordsInListOrderWithTheKindCounts)
{
    // Stops the test on a wrong count, since index 79 below is only valid with 80 records.
    ASSERT_EQ(bike_model_count(), 80);
    EXPECT_STREQ(bike_model_at(0).model_name, "450sxf(2018)");
    EXPECT_STREQ(bike_model_at(79).model_name, "rs50yz");
    // The five counts add up to 28 + 38 + 5 + 5 + 4 = 80, so no record can have any other kind.
    EXPECT_EQ(count_kind("450f"), 28);
    EXPECT_EQ(count_kind("250f"), 38);
    EXPECT_EQ(count_kind("250"), 5);
    EXPECT_EQ(count_kind("125"), 5);
    EXPECT_EQ(count_kind("50"), 4);
    // A lookup by name returns a single record, so a repeated name would leave one of the two
    // unreachable. Starting at i + 1 compares each pair once and no record with itself.
    for (int i = 0; i < bike_model_count(); i++)
        for (int j = i + 1; j < bike_model_count(); j++)
            EXPECT_STRNE(bike_model_at(i).model_name, bike_model_at(j).model_name);
}

TEST(Catalogue, TheFirstRecordIsTheReferenceBike)
{
    const BikeModel &m = *find_model("450sxf(2018)");
    EXPECT_FLOAT_EQ(m.front_wheel_centre[1], 1.09f);
    EXPECT_FLOAT_EQ(m.rear_wheel_centre[2], 6);
    EXPECT_FLOAT_EQ(m.frame_mass, 4.735f);
    EXPECT_FLOAT_EQ(m.fork_spring_rate[1], 913.878f);
    EXPECT_FLOAT_EQ(m.shock_spring_rate[0], 2486.29f);
    EXPECT_FLOAT_EQ(m.linkage_curve[2], 0.530304f);
    EXPECT_FLOAT_EQ(m.gear_ratios[3], 1.181818f);
    EXPECT_FLOAT_EQ(m.closed_throttle_torque[6], -2);
    EXPECT_FLOAT_EQ(m.closed_throttle_torque[49], -23);
    EXPECT_FLOAT_EQ(m.full_throttle_torque[5], 8.70f);
    EXPECT_FLOAT_EQ(m.full_throttle_torque[15], 35.75f);
    // Full-throttle torque reaches zero at entry 24 and turns negative from the next one, so the
    // engine brakes itself once past its 12000 rpm limit.
    EXPECT_FLOAT_EQ(m.full_throttle_torque[24], 0);
    EXPECT_FLOAT_EQ(m.full_throttle_torque[25], -10);
    EXPECT_FLOAT_EQ(m.full_throttle_torque[49], -34);
    EXPECT_STREQ(m.frame_model, "@450sxfv2016_frame.jm");
    EXPECT_STREQ(m.bike_texture, "@450sxfv2016.png");
    EXPECT_STREQ(m.front_plate_model, "@450sxfv2016_front_plate.jm");
    EXPECT_STREQ(m.rider_shape, "@generic_rider.shp");
    EXPECT_FLOAT_EQ(m.shin_length, 1.701f);
    EXPECT_FLOAT_EQ(m.rider_bone_centres[4][1], -2.208f);
}

TEST(Catalogue, TellingDifferencesBetweenTheKinds)
{
    struct Row {
        const char *name, *kind;
        float frame_mass, rider_mass, inertia, stiffness, damping, primary, front, rear;
        int gears;
        float down, up, limit, peak;
    };
    // One record for each engine kind, covering the values in which the kinds differ most plainly.
    const Row rows[] = {
        {"450sxf(2018)", "450f", 4.735f, 5.46875f, 0.0088501f, 7500, 0.75f, 2.45161f, 13, 48, 5, 6000, 10500, 12000,
         35.75f},
        {"crf250(2018)", "250f", 4.24f, 4.6875f, 0.00488281f, 7500, 0.75f, 3.47368f, 13, 49, 5, 8000, 12500, 13250,
         18.44f},
        {"250sx(2012)", "250", 4.36562f, 5.46875f, 0.00683594f, 7500, 0.75f, 2.76923f, 13, 48, 5, 6000, 9000, 10500,
         32.58f},
        {"125sx", "125", 3.65375f, 4.6875f, 0.00488281f, 7500, 0.75f, 3.04348f, 13, 50, 6, 9400, 12000, 12750, 17.41f},
        {"rs50cr", "50", 3.34125f, 4.6875f, 0.00119358f, 1200, 1, 3.71429f, 12, 55, 6, 9400, 12000, 12750, 4.31f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const BikeModel *m = find_model(r.name);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(engine_kind(*m), r.kind);
        EXPECT_FLOAT_EQ(m->frame_mass, r.frame_mass);
        EXPECT_FLOAT_EQ(m->rider_mass, r.rider_mass);
        EXPECT_FLOAT_EQ(m->engine_inertia, r.inertia);
        EXPECT_FLOAT_EQ(m->clutch_stiffness, r.stiffness);
        EXPECT_FLOAT_EQ(m->clutch_damping, r.damping);
        EXPECT_FLOAT_EQ(m->primary_reduction, r.primary);
        EXPECT_FLOAT_EQ(m->front_sprocket, r.front);
        EXPECT_FLOAT_EQ(m->rear_sprocket, r.rear);
        EXPECT_EQ(gear_count(*m), r.gears);
        EXPECT_FLOAT_EQ(m->shift_down_rpm, r.down);
        EXPECT_FLOAT_EQ(m->shift_up_rpm, r.up);
        EXPECT_FLOAT_EQ(m->limit_rpm, r.limit);
        // Starts from the first entry and not from 0, so the result is always a value that the
        // table really holds.
        float peak = m->full_throttle_torque[0];
        for (float t : m->full_throttle_torque)
            peak = std::max(peak, t);
        EXPECT_FLOAT_EQ(peak, r.peak);
    }
}

TEST(Catalogue, SixthGearMinusOneMeansFiveGears)
{
    BikeModel m = *find_model("450sxf(2018)");
    // A ratio of -1 in the sixth place marks a gear that does not exist, and the count stops
    // before it.
    EXPECT_FLOAT_EQ(m.gear_ratios[5], -1);
    EXPECT_EQ(gear_count(m), 5);
    for (int i = 0; i < bike_model_count(); i++) {
        const BikeModel &b = bike_model_at(i);
        // Only the 125 and 50 kinds have six gears. The 250 two-strokes have five, like the
        // four-strokes.
        bool small = strcmp(b.engine_kind, "125") == 0 || strcmp(b.engine_kind, "50") == 0;
        EXPECT_EQ(gear_count(b), small ? 6 : 5) << b.model_name;
    }
}

TEST(Catalogue, FindModelIsExactAndCaseSensitive)
{
    EXPECT_NE(find_model("yz125"), nullptr);
    EXPECT_EQ(find_model("YZ125"), nullptr);
    // The start of a valid name must not match.
    EXPECT_EQ(find_model("yz12"), nullptr);
    EXPECT_EQ(find_model(nullptr), nullptr);
}

TEST(Catalogue, ModelForBikeFallsBackWithAMessage)
{
    struct Case {
        const char *requested;
        const char *expected;
        const char *message; // null: no message
    };
    // An unknown name that contains "125" gets the cr125, and the other unknown names here get the
    // kx250f(2018). The message quotes at most twenty characters of the request, so the long name
    // ends at "longer th".
    const Case cases[] = {
        {"yz125", "yz125", nullptr},
        {"unknown bike", "kx250f(2018)", "bike info for 'unknown bike' not found using 'kx250f(2018)' instead"},
        {"my 125 special", "cr125", "bike info for 'my 125 special' not found using 'cr125' instead"},
        {"a name far longer than twenty characters", "kx250f(2018)",
         "bike info for 'a name far longer th' not found using 'kx250f(2018)' instead"},
        {"", "kx250f(2018)", "bike info for '' not found using 'kx250f(2018)' instead"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        // An exact match must stay silent. With this marker posted first, it is still the newest
        // message unless the lookup adds one.
        show_message("marker");
        EXPECT_STREQ(model_for_bike(c.requested).model_name, c.expected);
        EXPECT_EQ(newest_message(), c.message ? c.message : "marker");
    }
}

TEST(Catalogue, SpringAndAdjusterReadings)
{
    const BikeModel &m = *find_model("450sxf(2018)");
    // The adjuster runs from 0 to 1 between the two spring rates. For the fork the ends come to
    // about 0.28 and 0.68 kg/mm.
    EXPECT_NEAR(fork_spring_kg_per_mm(m, 0), 376.303 * 0.00074408197, 1e-5);
    EXPECT_NEAR(fork_spring_kg_per_mm(m, 1), 913.878 * 0.00074408197, 1e-5);
    // Halfway gives the mean rate, 3830.225, which converts to about 5.7 kg/mm. The shock's factor
    // is twice the fork's.
    EXPECT_NEAR(shock_spring_kg_per_mm(m, 0.5f), (2486.29 + 5174.16) / 2 * 0.0014881639, 1e-4);
    EXPECT_NEAR(shock_spring_kg_per_mm(m, 7), shock_spring_kg_per_mm(m, 1), 1e-6); // clamped
    EXPECT_NEAR(fork_preload_mm(m, -3), 0, 1e-6);                                  // clamped
    // Lengths are stored in feet, and 304.8 mm make a foot, so 0.083333 becomes 25.4 mm.
    EXPECT_NEAR(fork_preload_mm(m, 1), 0.083333 * 304.8, 1e-3);
    // The oil level falls as its adjuster rises, from 127 mm at 0 to 76.2 mm at 1.
    EXPECT_NEAR(fork_oil_level_mm(m, 0), 0.416667 * 304.8, 1e-3);
    EXPECT_NEAR(fork_oil_level_mm(m, 1), 0.25 * 304.8, 1e-3);
    EXPECT_NEAR(shock_preload_mm(m, 1), 0.333333 * 304.8, 1e-3);
}

// The physics and the engine rely on these for every record: gears in order,
// an engine that peaks where the automatic gearbox uses it and cannot run
// away, and a bike that stands on both wheels when placed at rest.
TEST(Catalogue, EveryRecordIsPhysicallyPlausible)
{
    for (int i = 0; i < bike_model_count(); i++) {
        const BikeModel &m = bike_model_at(i);
        SCOPED_TRACE(m.model_name);
        int gears = gear_count(m);
        ASSERT_GE(gears, 5);
        // Strictly falling ratios mean that each shift up lowers the engine speed for the same
        // road speed.
        for (int g = 1; g < gears; g++)
            EXPECT_LT(m.gear_ratios[g], m.gear_ratios[g - 1]);
        // Places beyond the last gear must hold zero or less, never a usable ratio.
        for (int g = gears; g < max_gears; g++)
            EXPECT_LE(m.gear_ratios[g], 0);

        for (const float *table : {m.closed_throttle_torque, m.full_throttle_torque}) {
            // Finds the first entry with the highest torque. The strict comparison keeps the lower
            // speed when two entries are equal.
            int peak = 0;
            for (int k = 1; k < torque_table_size; k++)
                if (table[k] > table[peak])
                    peak = k;
            EXPECT_LT(peak * torque_table_rpm_step, m.shift_up_rpm);
            for (int k = 0; k < torque_table_size; k++) {
                // Entries up to and including the limit are free, so the 450's zero at entry 24
                // passes. Entry 0 is skipped here as well, which keeps the look back at k - 1
                // inside the table.
                if (k * torque_table_rpm_step <= m.limit_rpm)
                    continue;
                EXPECT_LT(table[k], 0) << "at " << k * torque_table_rpm_step << " rpm";
                // Compares neighbours only when both lie above the limit. From there on the
                // braking torque may stay level or grow, but not weaken as the speed rises.
                if ((k - 1) * torque_table_rpm_step > m.limit_rpm) {
                    EXPECT_LE(table[k], table[k - 1]);
                }
            }
        }
        EXPECT_LT(m.shift_down_rpm, m.shift_up_rpm);
        EXPECT_LE(m.shift_up_rpm, m.limit_rpm);

        // Both tyres dip slightly below y = 0 ...
        float front_dip = m.front_rim_radius + m.front_tyre_radius - m.front_wheel_centre[1];
        float rear_dip = m.rear_rim_radius + m.rear_tyre_radius - m.rear_wheel_centre[1];
        EXPECT_GT(front_dip, 0);
        EXPECT_LT(front_dip, 0.125f);
        EXPECT_GT(rear_dip, 0);
        EXPECT_LT(rear_dip, 0.125f);
        // ... and the weight lies between the axles, so both carry load.
        float wheels = m.front_rim_mass + m.front_hub_mass + m.rear_rim_mass + m.rear_hub_mass;
        float total = m.frame_mass + m.rider_mass + 2 * m.fork_mass + 2 * m.swingarm_arm_mass + wheels;
        // Sums mass times z, where z grows towards the rear wheel. The fork's two masses are
        // counted one at the steering and one at the lower fork, which matches the 2 * fork_mass
        // in the total.
        float moment = m.frame_mass * m.frame_position[2] + m.rider_mass * m.rider_position[2] +
                       m.fork_mass * (m.steering_position[2] + m.lower_fork_position[2]) +
                       2 * m.swingarm_arm_mass * m.swingarm_position[2] +
                       (m.front_rim_mass + m.front_hub_mass) * m.front_wheel_centre[2] +
                       (m.rear_rim_mass + m.rear_hub_mass) * m.rear_wheel_centre[2];
        float centre_z = moment / total;
        // The centre of mass must stay at least 0.5 inside each axle. On the 450, whose rear axle
        // is at z = 6, it has to be in front of 5.5.
        EXPECT_GT(centre_z, m.front_wheel_centre[2] + 0.5f);
        EXPECT_LT(centre_z, m.rear_wheel_centre[2] - 0.5f);
        EXPECT_GT(m.frame_mass, 3);
        EXPECT_LT(m.frame_mass, 6);
        // Entry 0 is the soft end and entry 1 the stiff end, so turning an adjuster up always
        // stiffens the spring.
        EXPECT_LT(m.fork_spring_rate[0], m.fork_spring_rate[1]);
        EXPECT_LT(m.shock_spring_rate[0], m.shock_spring_rate[1]);
        EXPECT_FLOAT_EQ(m.fork_travel, 1);
        EXPECT_FLOAT_EQ(m.linkage_curve[2], 0.530304f);
        EXPECT_EQ(m.rider_bone_centres, rider_bone_rest_centres);
        for (const char *file : {m.frame_model, m.bike_texture, m.steering_model, m.lower_fork_model, m.swingarm_model,
                                 m.side_plates_model, m.front_plate_model, m.frame_shape})
            EXPECT_EQ(file[0], '@');
    }
}
