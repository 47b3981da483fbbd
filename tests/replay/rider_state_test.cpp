// The 39-byte rider state: quantisation, byte layout, the record of a posed
// bike, and blending two records.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "replay/rider_state.h"
#include "replay_fixture.h"
#include "sim/pose.h"

namespace
{
// The stored value is the whole number the field holds, with the lowest byte first.
struct FractionCase {
    double v;
    int bytes;
    uint32_t stored;
};

TEST(Fraction, RoundsToNearestAndClampsToTheRange)
{
    // A fraction is scaled by the largest value the field holds and rounded, halves upwards: 0.5 *
    // 255 = 127.5 is stored as 128, while 0.49 / 255 falls to 0. NAN has to give 0, since a plain
    // comparison with either limit is false for it and would let it through.
    const FractionCase cases[] = {
        {0, 1, 0},
        {1, 1, 255},
        {0.5, 1, 128},
        {0.5 / 255, 1, 1},
        {0.49 / 255, 1, 0},
        {-3, 1, 0},
        {7, 1, 255},
        {NAN, 1, 0},
        {1, 2, 65535},
        {0.5, 2, 32768},
        {1, 3, 16777215},
        {0.5, 3, 8388608},
        {1.5 / 16777215, 3, 2},
        {-0.0001, 3, 0},
        {1.0001, 3, 16777215},
    };
    for (const FractionCase &c : cases) {
        // The filler differs from what the cases store in the next byte, so a write beyond the
        // field shows up. A field of 3 bytes fills the buffer and leaves no byte to check.
        uint8_t b[3] = {0xaa, 0xaa, 0xaa};
        put_fraction(b, c.v, c.bytes);
        uint32_t n = 0;
        for (int i = 0; i < c.bytes; i++)
            n |= static_cast<uint32_t>(b[i]) << (8 * i);
        EXPECT_EQ(n, c.stored) << c.v << " in " << c.bytes << " bytes";
        if (c.bytes < 3) {
            EXPECT_EQ(b[c.bytes], 0xaa) << "wrote past the field";
        }
        // Reading divides by 255, 65535 or 16777215, so the largest stored value comes back as
        // exactly 1.
        EXPECT_NEAR(get_fraction(b, c.bytes), static_cast<double>(c.stored) / ((1u << (8 * c.bytes)) - 1), 1e-12);
    }
}

// The zeroed pose has quaternions of length 0, which are not rotations, so both w components are
// set to 1 for no turn.
DecodedPose upright_pose()
{
    DecodedPose d{};
    d.frame_position[0] = 100;
    d.frame_position[1] = 5;
    d.frame_position[2] = 200;
    d.frame_quaternion[0] = d.rider_quaternion[0] = 1;
    d.has_rider_offset = true;
    d.rider_offset[1] = 2.5;
    d.gear_byte = 2;
    d.rpm = 6000;
    return d;
}

class RiderStateTest : public BikeOnFlatGround
{
  protected:
    // The swingarm and fork bytes are fractions of the bike's own travel, so encoding needs both
    // lengths from the model.
    double swingarm_travel() const { return bike->model.linkage_curve[2]; }
    double fork_travel() const { return bike->model.fork_travel; }
    RiderState encode(const DecodedPose &d) const
    {
        RiderState s;
        encode_pose_values(d, swingarm_travel(), fork_travel(), &s);
        return s;
    }
    DecodedPose decode(const RiderState &s) const
    {
        DecodedPose d;
        decode_pose(bike, s.bytes, 5, &d);
        return d;
    }
};

// Worked from the ranges: x 256 of 512 is half, stored as 0x800000 with the low byte first. A
// quaternion component of 0 is the middle of -1 to 1, so 0x8000. A rider offset of 8 is (8 + 16) /
// 32 = 0.75 of its range, so 0xbfff. The swingarm at full negative travel is 0, and the fork at 0
// is 0xff.
TEST_F(RiderStateTest, KnownStateHasTheDocumentedBytes)
{
    DecodedPose d = upright_pose();
    d.frame_position[0] = 256; // half the square
    d.frame_position[1] = -1;  // below the lowest ground: pinned to it
    d.frame_position[2] = 512;
    d.steering_angle = 0;
    d.swingarm_angle = -swingarm_travel();
    d.fork_position = 0;
    d.rider_offset[0] = 0;
    d.rider_offset[1] = 8;
    d.rider_offset[2] = -16;
    d.front_wheel_angle = -M_PI;
    d.rear_wheel_angle = M_PI;
    d.gear_byte = 0x35;
    d.rpm = 16384;
    const uint8_t expected[rider_state_size] = {
        0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, // x, y, z
        0xff, 0xff, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80,       // frame w x y z
        0x80, 0x00, 0xff,                                     // steering, swingarm, fork
        0x00, 0x80, 0xff, 0xbf, 0x00, 0x00,                   // rider offset
        0xff, 0xff, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80,       // rider w x y z
        0x00, 0xff, 0x35, 0x00, 0x80,                         // wheels, gear, rpm
    };
    RiderState s = encode(d);
    for (int i = 0; i < rider_state_size; i++)
        EXPECT_EQ(s.bytes[i], expected[i]) << "byte " << i;
}

// The two poses differ only where the input lies outside a range and comes back as the nearest end
// of it.
struct RoundTripCase {
    const char *name;
    DecodedPose in;
    DecodedPose out; // what decoding gives back
};

// Each tolerance is about one step of the stored field, that is its range divided by the largest
// stored value: steering covers a quarter turn in one byte, so pi / 2 / 255. The gear byte is
// packed bits, not a quantity, and has to match exactly.
void expect_pose_near(const DecodedPose &got, const DecodedPose &want, double travel, double fork, const char *name)
{
    SCOPED_TRACE(name);
    const double position_step = 512.0 / 16777215, u16_step = 32.0 / 65535;
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(got.frame_position[k], want.frame_position[k], position_step);
        EXPECT_NEAR(got.rider_offset[k], want.rider_offset[k], u16_step);
    }
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(got.frame_quaternion[k], want.frame_quaternion[k], 1e-4);
        EXPECT_NEAR(got.rider_quaternion[k], want.rider_quaternion[k], 1e-4);
    }
    EXPECT_NEAR(got.steering_angle, want.steering_angle, M_PI / 2 / 255);
    EXPECT_NEAR(got.swingarm_angle, want.swingarm_angle, travel / 255);
    EXPECT_NEAR(got.fork_position, want.fork_position, fork / 255);
    EXPECT_NEAR(got.front_wheel_angle, want.front_wheel_angle, 2 * M_PI / 255);
    EXPECT_NEAR(got.rear_wheel_angle, want.rear_wheel_angle, 2 * M_PI / 255);
    EXPECT_EQ(got.gear_byte, want.gear_byte);
    EXPECT_NEAR(got.rpm, want.rpm, 32768.0 / 65535);
}

TEST_F(RiderStateTest, RoundTripStaysWithinOneStepAndPinsOutOfRangeValues)
{
    double t = swingarm_travel(), l = fork_travel();
    DecodedPose typical = upright_pose();
    // Quaternions hold half the angle, so this turns the frame 0.8 rad about y, and the lines
    // below turn the rider -2.4 rad about x.
    typical.frame_quaternion[0] = std::cos(0.4);
    typical.frame_quaternion[2] = std::sin(0.4);
    typical.rider_quaternion[0] = std::cos(-1.2);
    typical.rider_quaternion[1] = std::sin(-1.2);
    typical.steering_angle = 0.3;
    typical.swingarm_angle = -t / 3;
    typical.fork_position = -l / 2;
    typical.rider_offset[0] = -0.7;
    typical.rider_offset[2] = 0.52;
    typical.front_wheel_angle = 2.9;
    typical.rear_wheel_angle = -0.1;
    typical.gear_byte = 0xfb;
    typical.rpm = 12345;

    DecodedPose low = upright_pose(); // every range at its lower end
    low.frame_position[0] = 0;
    low.frame_position[1] = 0;
    low.frame_position[2] = 0;
    // A w of -1 is the same rotation as 1 but lies at the low end of the stored range. The sign
    // has to survive the round trip.
    low.frame_quaternion[0] = -1;
    low.steering_angle = -M_PI / 4;
    low.swingarm_angle = -t;
    low.fork_position = -l;
    for (double &o : low.rider_offset)
        o = -16;
    low.front_wheel_angle = low.rear_wheel_angle = -M_PI;
    low.gear_byte = 0;
    low.rpm = 0;

    DecodedPose high = upright_pose(); // every range at its upper end
    for (double &p : high.frame_position)
        p = 512;
    high.steering_angle = M_PI / 4;
    // Both travels run from minus their length up to 0, so 0 is the upper end.
    high.swingarm_angle = high.fork_position = 0;
    for (double &o : high.rider_offset)
        o = 16;
    high.front_wheel_angle = high.rear_wheel_angle = M_PI;
    high.gear_byte = 255;
    high.rpm = 32768;

    // Only fields that are pinned at their ends are pushed further out. The wheel angles,
    // quaternions and gear byte keep the values of the end poses.
    DecodedPose beyond_low = low, beyond_high = high;
    beyond_low.frame_position[0] = -40;
    beyond_low.frame_position[1] = -3;
    beyond_low.frame_position[2] = -1e9;
    beyond_low.steering_angle = -2;
    beyond_low.swingarm_angle = -5;
    beyond_low.fork_position = -9;
    for (double &o : beyond_low.rider_offset)
        o = -100;
    beyond_low.rpm = -50;
    for (double &p : beyond_high.frame_position)
        p = 9000;
    beyond_high.steering_angle = 3;
    beyond_high.swingarm_angle = 0.4;
    beyond_high.fork_position = 2;
    for (double &o : beyond_high.rider_offset)
        o = 99;
    beyond_high.rpm = 1e6;

    const RoundTripCase cases[] = {
        {"typical", typical, typical},
        {"lower ends", low, low},
        {"upper ends", high, high},
        {"below every range", beyond_low, low},
        {"above every range", beyond_high, high},
    };
    for (const RoundTripCase &c : cases)
        expect_pose_near(decode(encode(c.in)), c.out, t, l, c.name);
}

// The low three bits hold the gear, at most 6, so 7 is left to mark a crash. In a normal ride bit
// 3 is the foot and the high four bits are the throttle: gear 3 with the foot out at 0.99 is 3 + 8
// + 14 * 16 = 0xeb. In a crash the high bits follow the timer and stop at 15, so 128 and 600 both
// give 0xf7.
struct GearCase {
    int crash_timer;
    int gear;
    float dab, throttle;
    int byte;
};

TEST_F(RiderStateTest, GearByteCarriesGearFootAndThrottleOrTheCrash)
{
    const GearCase cases[] = {
        {0, 3, 0, 0, 0x03},  {0, 3, 0.2f, 0.99f, 0xeb}, {0, 0, 0, 1, 0xf0},
        {0, 9, 0, 0, 0x06},  {0, 2, 0, 1.5f, 0xf2},     {1, 3, 1, 1, 0x07},
        {10, 3, 1, 1, 0x17}, {128, 3, 0, 0, 0xf7},      {600, 3, 0, 0, 0xf7},
    };
    // The same bike is reused, so all four inputs are set for each case and nothing carries over
    // from the one before.
    for (const GearCase &c : cases) {
        bike->crash_timer = c.crash_timer;
        bike->controls.gear = c.gear;
        bike->controls.dab = c.dab;
        bike->controls.throttle = c.throttle;
        EXPECT_EQ(encode_gear_byte(bike), c.byte) << "timer " << c.crash_timer << " gear " << c.gear;
    }
    bike->crash_timer = 0;
}

// This goes through the bike itself: a record poses it, and a second record is taken from where
// its parts ended up. It therefore catches a disagreement between posing and recording that the
// plain round trip can't show.
TEST_F(RiderStateTest, APosedBikeRecordsTheStateItWasPosedFrom)
{
    DecodedPose d = upright_pose();
    d.frame_quaternion[0] = std::cos(0.3);
    d.frame_quaternion[2] = std::sin(0.3);
    d.rider_quaternion[0] = d.frame_quaternion[0];
    d.rider_quaternion[2] = d.frame_quaternion[2];
    d.steering_angle = -0.35;
    d.swingarm_angle = -swingarm_travel() / 2;
    d.fork_position = -fork_travel() / 4;
    d.rider_offset[0] = 0.3;
    d.rider_offset[2] = 0.4;
    d.front_wheel_angle = 1.0;
    d.rear_wheel_angle = -2.0;
    d.gear_byte = 0x83;
    d.rpm = 7000;
    RiderState s = encode(d), again;
    pose_from_state(bike, s.bytes, 5);
    encode_rider_state(bike, &again);
    // Measuring the posed parts again can shift a value by a rounding step, so a difference of 1
    // is allowed in a byte. The gear byte must come back unchanged.
    for (int i = 0; i < rider_state_size; i++)
        EXPECT_NEAR(again.bytes[i], s.bytes[i], i == state_gear ? 0 : 1) << "byte " << i;
}

// ---- Blending ----

RiderState with_wheels(int front, int rear)
{
    RiderState s{};
    s.bytes[state_front_wheel] = static_cast<uint8_t>(front);
    s.bytes[state_rear_wheel] = static_cast<uint8_t>(rear);
    return s;
}

struct WheelCase {
    double a, b, f, expected; // fractions of a turn
};

// The fractions wrap at a full turn, so the direction has to be chosen. From 0.95 to 0.05 the
// wheel goes forwards a tenth through the wrap, and a quarter of the way is 0.975. From 0.05 to
// 0.95 a step back of a tenth is taken instead of nine tenths forwards, with 0.0 halfway. Half a
// turn, 0.1 to 0.6, goes forwards.
TEST(Interpolate, WheelsTurnForwardsUnlessTheyWentBackALittle)
{
    const WheelCase cases[] = {
        {0.95, 0.05, 0.5, 0.0}, {0.95, 0.05, 0.25, 0.975}, {0.05, 0.95, 0.5, 0.0}, // back by a tenth
        {0.2, 0.4, 0.5, 0.3},   {0.4, 0.3, 0.5, 0.35},     {0.1, 0.6, 0.5, 0.35},
    };
    for (const WheelCase &c : cases) {
        // Adding 0.5 before the cast rounds to the nearest byte, as the cast alone would cut the
        // fraction off.
        RiderState a = with_wheels(static_cast<int>(c.a * 255 + 0.5), 0),
                   b = with_wheels(static_cast<int>(c.b * 255 + 0.5), 0), out;
        interpolate_rider_state(&out, a, b, c.f);
        double got = out.bytes[state_front_wheel] / 255.0;
        double diff = std::fabs(got - c.expected);
        // The distance is measured round the circle: 0.998 against 0.0 differs by 0.002, not by
        // nearly a whole turn.
        EXPECT_LT(std::min(diff, 1 - diff), 1.5 / 255) << c.a << " -> " << c.b << " at " << c.f << ": " << got;
    }
}

// Components run from -1 to 1 and are moved into 0 to 1 for storing, two bytes each.
// quaternion_component undoes this.
void put_quaternion(RiderState &s, int at, const double q[4])
{
    for (int i = 0; i < 4; i++)
        put_fraction(s.bytes + at + 2 * i, (q[i] + 1) / 2, 2);
}

double quaternion_component(const RiderState &s, int at, int i)
{
    return 2 * get_fraction(s.bytes + at + 2 * i, 2) - 1;
}

TEST(Interpolate, OppositeSignQuaternionsBlendAlongTheShortArc)
{
    // 0.2 rad and 0.6 rad about y; B is written with the opposite sign.
    double qa[4] = {std::cos(0.1), 0, std::sin(0.1), 0};
    // Negating all four components gives the same rotation. Blended as they stand, the two would
    // nearly cancel: the w values 0.995 and -0.955 average to 0.02.
    double qb[4] = {-std::cos(0.3), 0, -std::sin(0.3), 0};
    RiderState a{}, b{}, out;
    put_quaternion(a, state_frame_quaternion, qa);
    put_quaternion(b, state_frame_quaternion, qb);
    put_quaternion(a, state_rider_quaternion, qa);
    put_quaternion(b, state_rider_quaternion, qb);
    interpolate_rider_state(&out, a, b, 0.5);
    for (int at : {state_frame_quaternion, state_rider_quaternion}) {
        double w = quaternion_component(out, at, 0), y = quaternion_component(out, at, 2);
        // The angle also depends on the sign of the result. If it came out negated, atan2 would
        // land in another quadrant and give 0.4 less a full turn.
        EXPECT_NEAR(2 * std::atan2(y, w), 0.4, 1e-3); // halfway, not the long way round
        // A plain average of these two has a squared length of about 0.99, which fails here, so
        // the blend has to be brought back to unit length.
        EXPECT_NEAR(w * w + y * y, 1, 1e-4);
    }
}

// At a factor of 3 the position runs on past B, 0.25 + 3 * 0.05 = 0.40, which is how a rider keeps
// moving after the last record. The second coordinate would reach 1.05 and is held at 1. The rpm
// and steering stop at B's values.
TEST(Interpolate, PositionsExtrapolateWhileOtherFieldsStopAtB)
{
    RiderState a{}, b{}, out;
    put_fraction(a.bytes, 0.25, 3);
    put_fraction(b.bytes, 0.30, 3);
    put_fraction(a.bytes + 3, 0.9, 3);
    put_fraction(b.bytes + 3, 0.95, 3);
    put_fraction(a.bytes + state_rpm, 0.2, 2);
    put_fraction(b.bytes + state_rpm, 0.4, 2);
    a.bytes[state_steering] = 10;
    b.bytes[state_steering] = 20;
    a.bytes[state_gear] = 0x12;
    b.bytes[state_gear] = 0x34;
    interpolate_rider_state(&out, a, b, 3);
    EXPECT_NEAR(get_fraction(out.bytes, 3), 0.40, 1e-6);
    EXPECT_EQ(get_fraction(out.bytes + 3, 3), 1.0) << "clamped to the square";
    EXPECT_NEAR(get_fraction(out.bytes + state_rpm, 2), 0.4, 1e-4);
    EXPECT_EQ(out.bytes[state_steering], 20);
    EXPECT_EQ(out.bytes[state_gear], 0x12) << "gear and flags come from A";

    // Inside the span the same fields do blend: steering from 10 to 20 gives 15, and rpm from 0.2
    // to 0.4 gives 0.3.
    interpolate_rider_state(&out, a, b, 0.5);
    EXPECT_EQ(out.bytes[state_steering], 15);
    EXPECT_NEAR(get_fraction(out.bytes + state_rpm, 2), 0.3, 1e-4);
}

TEST(Interpolate, NothingIsBlendedAtZeroOrInFormatFour)
{
    RiderState a{}, b{}, out;
    // A's bytes reach at most 114 and B's are at least 162, so no position holds the same value in
    // both and a byte taken or blended from B would be noticed.
    for (int i = 0; i < rider_state_size; i++) {
        a.bytes[i] = static_cast<uint8_t>(i * 3);
        b.bytes[i] = static_cast<uint8_t>(200 - i);
    }
    // At 0 the result must be A byte for byte, even though these quaternions are not of unit
    // length, so nothing may be normalised on the way.
    interpolate_rider_state(&out, a, b, 0);
    EXPECT_EQ(memcmp(out.bytes, a.bytes, rider_state_size), 0);
    // Format 4 gives A's record unchanged even halfway between the two.
    interpolate_rider_state(&out, a, b, 0.5, 4);
    EXPECT_EQ(memcmp(out.bytes, a.bytes, rider_state_size), 0);
}
} // namespace
