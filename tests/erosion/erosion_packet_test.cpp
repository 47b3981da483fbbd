// Erosion packets and the wheels that fill them: encoding as the receiver
// decodes it, packets split where one step would blur the others, malformed
// packets, the full queue, and a wheel's contacts turned into samples, points
// and packets.
#include <cmath>
#include <cstring>
#include <vector>

#include "erosion_fixture.h"
#include "sim/bike.h"
#include "sim/world.h"

namespace
{
// Points are encoded to bytes and decoded again, so most checks compare values rather than the
// byte layout. The wheel tests start one stage earlier: samples reach a wheel directly or through
// a bike's rear contact, merge into points, and leave as packets that a hook decodes into a list.
// Some assertions depend on what is still held back, because a point closes only when a later
// sample arrives and a packet leaves only when it is full, spread too wide, idle or flushed.
constexpr float world = 128;

// The buffer is far larger than a packet's point count and is then cut to the number decoded, so a
// refused packet shows up as an empty vector.
std::vector<ErosionEvent> decode(const std::vector<uint8_t> &bytes)
{
    std::vector<ErosionEvent> out(1024);
    out.resize(decode_erosion_packet(bytes.data(), static_cast<int>(bytes.size()), world, out.data(), 1024));
    return out;
}

std::vector<uint8_t> encode(const std::vector<ErosionEvent> &points)
{
    std::vector<uint8_t> bytes(erosion_packet_max);
    bytes.resize(encode_erosion_packet(points.data(), static_cast<int>(points.size()), world, bytes.data()));
    return bytes;
}

TEST(ErosionPacket, ARunOfPointsComesBackWithoutErrorsAddingUp)
{
    std::vector<ErosionEvent> points;
    for (int i = 0; i < erosion_packet_points; i++) {
        // A tenth of a radian on a circle of radius 30 moves about 3 ft, so the steps along each
        // axis run from about -3 to 3.
        float a = i * 0.1f;
        points.push_back(
            {40 + 30 * std::cos(a), 60 + 30 * std::sin(a), std::cos(a) * 0.9f, -std::sin(a) * 0.5f, i % 17});
    }
    std::vector<uint8_t> bytes = encode(points);
    // The first point travels inside the 17 leading bytes, and each of the 63 others adds 4.
    ASSERT_EQ(bytes.size(), 17u + 4 * 63);
    EXPECT_EQ(bytes[0], 1);
    std::vector<ErosionEvent> back = decode(bytes);
    ASSERT_EQ(back.size(), points.size());
    for (size_t i = 0; i < points.size(); i++) {
        // Steps span about 6 ft in 255 parts: every point within half a part.
        EXPECT_NEAR(back[i].x, points[i].x, 0.02f) << i;
        // The tolerance is the same for the last point as for the second, so rounding errors that
        // added up over 63 steps would fail here.
        EXPECT_NEAR(back[i].z, points[i].z, 0.02f) << i;
        EXPECT_NEAR(back[i].vx, points[i].vx, 2.0f / 64) << i;
        EXPECT_NEAR(back[i].vz, points[i].vz, 2.0f / 64) << i;
        EXPECT_LE(back[i].vx, points[i].vx + 1e-6f) << "vectors are rounded down";
        // Weights run from 0 to 16, one more than the packet can hold, so the 16 must come back as
        // 15 and not wrap to 0.
        EXPECT_EQ(back[i].weight, std::min(points[i].weight, 15)) << i;
    }
}

TEST(ErosionPacket, ExactVectorsAndTheFirstPointClampedIntoTheField)
{
    // Both coordinates lie outside the 128 ft field, one on each side: -5 must become 0 and 200
    // must become 128.
    std::vector<uint8_t> bytes = encode({{-5, 200, 0.5625f, 0, 9}});
    ASSERT_EQ(bytes.size(), 17u);
    std::vector<ErosionEvent> back = decode(bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].x, 0);
    EXPECT_FLOAT_EQ(back[0].z, world);
    EXPECT_FLOAT_EQ(back[0].vx, 0.5625f);
    EXPECT_FLOAT_EQ(back[0].vz, 0);
    EXPECT_EQ(back[0].weight, 9);
}

TEST(ErosionPacket, MalformedPacketsHoldNoPoints)
{
    std::vector<uint8_t> good = encode({{10, 10, 0, 0, 1}, {11, 10, 0, 0, 1}});
    // Sixteen bytes is one less than the smallest packet, that of a single point.
    std::vector<uint8_t> short_one(good.begin(), good.begin() + 16), other_format = good;
    other_format[0] = 2;
    EXPECT_EQ(decode(good).size(), 2u);
    EXPECT_TRUE(decode(short_one).empty());
    EXPECT_TRUE(decode(other_format).empty());
    // Emptying the queue first makes the zero count below prove that neither packet pushed an
    // event.
    clear_erosion_queue();
    unpack_erosion_packet(Terrain{}, short_one.data(), static_cast<int>(short_one.size()));
    unpack_erosion_packet(Terrain{}, other_format.data(), static_cast<int>(other_format.size()));
    EXPECT_EQ(erosion_queue.count, 0);
}

TEST(ErosionQueueTest, AFullQueueDropsEventsAndSaysSoOnce)
{
    clear_erosion_queue();
    clear_messages();
    // The flag outlives a single test, so it is cleared here to let the message appear again.
    erosion_queue.full_shown = false;
    erosion_queue.read = 5; // the ring wraps
    for (int i = 0; i < erode_queue_size; i++)
        ASSERT_TRUE(push_erosion_event({static_cast<float>(i), 0, 0, 0, 0}));
    EXPECT_FALSE(push_erosion_event({1, 1, 0, 0, 0}));
    EXPECT_FALSE(push_erosion_event({1, 1, 0, 0, 0}));
    EXPECT_NE(strstr(message_line(0), "Erode queue full!"), nullptr);
    // There may be no second line at all, and strstr must not be given null.
    EXPECT_EQ(message_line(1) ? strstr(message_line(1), "Erode queue full!") : nullptr, nullptr);
    EXPECT_EQ(erosion_queue.count, erode_queue_size);
    // Starting at 5, the last accepted event wraps round to index 4 and still holds its own
    // number, so the refused events overwrote nothing.
    EXPECT_FLOAT_EQ(erosion_queue.events[(5 + erode_queue_size - 1) % erode_queue_size].x, erode_queue_size - 1);
    clear_erosion_queue();
}

// Packets a wheel sends, caught before they reach the queue.
class WheelPackets : public FlatField
{
  protected:
    // One entry per packet, in sending order, already decoded.
    std::vector<std::vector<ErosionEvent>> sent;
    Bike *bike = nullptr;
    int tick = 0;

    void SetUp() override
    {
        FlatField::SetUp();
        erosion_seams.emit_packet = [this](const uint8_t *bytes, int length) {
            std::vector<ErosionEvent> out(erosion_packet_points);
            out.resize(decode_erosion_packet(bytes, length, t.world_size, out.data(), erosion_packet_points));
            sent.push_back(out);
        };
    }
    void TearDown() override
    {
        // The bike goes before the world that holds its bodies; tests that feed a bare wheel have
        // neither.
        if (bike)
            destroy_bike(bike);
        if (physics.world)
            destroy_physics_world();
        FlatField::TearDown();
    }
    // Adds a finished sample without a bike: with a count of 1, the sums are already the averages.
    void add(ErosionWheel &w, float x, float z)
    {
        w.samples = 1;
        w.sum_x = x, w.sum_z = z, w.sum_vx = 0.5f, w.sum_vz = 0;
        erosion_add_point(&w, tick++, t.world_size);
    }
    // A rear wheel on the ground at (x, z), pushed by the ground with force
    // f, the wheel moving at `speed` ft/s along x.
    void contact(float x, float z, const float f[3], float speed)
    {
        WheelContact &c = bike->wheels[wheel_rear];
        c.point[0] = x, c.point[1] = 0, c.point[2] = z;
        // A load above zero is what marks the wheel as touching the ground.
        c.load = 0.05f;
        c.slip_velocity[0] = c.slip_velocity[1] = c.slip_velocity[2] = 0;
        for (int i = 0; i < 3; i++)
            c.feedback.f1[i] = f[i];
        dBodySetLinearVel(bike->bodies[body_rear_wheel], speed, 0, 0);
        erosion_feed_wheel(bike, wheel_rear, tick++, t);
    }
    void make_bike()
    {
        create_physics_world();
        bike = create_bike("450sxf(2018)", 0, "7", nullptr, nullptr, nullptr, nullptr);
    }
};

TEST_F(WheelPackets, AJumpOfMoreThan64FeetStartsANewPacket)
{
    ErosionWheel w{};
    add(w, 10, 10);
    add(w, 11, 10);
    add(w, 12, 10);
    EXPECT_TRUE(sent.empty());
    add(w, 80, 10); // steps 1, 1, 68: a spread of 67
    ASSERT_EQ(sent.size(), 1u);
    // The far point is not in this packet; it waits in the wheel as the first of the next one.
    EXPECT_EQ(sent[0].size(), 3u);
    EXPECT_EQ(w.point_count, 1);
    erosion_flush_wheel(&w, tick, t.world_size);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[1][0].x, 80, 0.01f);
}

TEST_F(WheelPackets, A65thPointSendsTheFullPacketFirst)
{
    ErosionWheel w{};
    // Equal half-foot steps have no spread, so only the number of points can send the packet.
    for (int i = 0; i < erosion_packet_points + 1; i++)
        add(w, 10 + i * 0.5f, 20);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), static_cast<size_t>(erosion_packet_points));
    EXPECT_EQ(w.point_count, 1);
}

TEST_F(WheelPackets, AStandingWheelMergesSixteenSamplesIntoOnePointOfTheRightPush)
{
    make_bike();
    // The ground pushes up and 100 lb forward: the push along the ground is
    // 100, half-way between erode_lower 50 and erode_upper 150.
    const float f[3] = {100, 400, 0};
    for (int i = 0; i < erosion_point_samples; i++)
        contact(96, 64, f, 20);
    // A reference, so the checks further down see the wheel as later calls leave it.
    const ErosionWheel &w = bike->erosion[wheel_rear];
    EXPECT_EQ(w.samples, erosion_point_samples);
    EXPECT_EQ(w.point_count, 0);
    // Sixteen samples fill a point but do not close it; the seventeenth does, and begins the next.
    contact(96, 64, f, 20);
    EXPECT_EQ(w.samples, 1);
    ASSERT_EQ(w.point_count, 1);
    EXPECT_EQ(w.points[0].weight, erosion_point_samples);
    EXPECT_FLOAT_EQ(w.points[0].vx, 0.5625f);
    EXPECT_FLOAT_EQ(w.points[0].vz, 0);

    // Off the ground for more than 64 ticks: the packet goes out.
    bike->wheels[wheel_rear].load = 0;
    // Exactly the idle limit after the last point must still send nothing; one tick more sends.
    tick = w.last_point_tick + erosion_idle_ticks;
    erosion_feed_wheel(bike, wheel_rear, tick, t);
    EXPECT_TRUE(sent.empty());
    erosion_feed_wheel(bike, wheel_rear, tick + 1, t);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 2u) << "the point still merging goes with it";
    EXPECT_NEAR(sent[0][0].x, 96, 1e-3f);
    EXPECT_FLOAT_EQ(sent[0][0].vx, 0.5625f);
    EXPECT_EQ(sent[0][0].weight, 15) << "sixteen samples are stored as the most the field holds";
    EXPECT_EQ(sent[0][1].weight, 1);
    EXPECT_EQ(w.point_count, 0);
    EXPECT_EQ(w.samples, 0);
}

TEST_F(WheelPackets, ARollingWheelMakesAPointPerFootAndWeakOrSlowContactsNone)
{
    make_bike();
    const float f[3] = {0, 400, 150};
    for (int i = 0; i < 8; i++)
        contact(96, 64 + i * 0.25f, f, 20);
    const ErosionWheel &w = bike->erosion[wheel_rear];
    // The sample at 65 is a foot from the first and closes the point; the last four are still
    // merging.
    EXPECT_EQ(w.point_count, 1) << "four samples to the foot";
    EXPECT_EQ(w.points[0].weight, 4);
    // The mean of 64, 64.25, 64.5 and 64.75.
    EXPECT_NEAR(w.points[0].z, 64.375f, 1e-4f);
    EXPECT_FLOAT_EQ(w.points[0].vz, 1) << "a push of erode_upper or more gives full length";

    struct Case {
        const char *what;
        float f[3];
        float speed;
    };
    // Each case fails in one respect only; the push or speed it doesn't test is strong enough.
    const Case weak[] = {
        {"below erode_lower", {0, 400, 45}, 20},
        {"below erode_off_speed", {0, 400, 150}, 9},
        {"straight into the ground", {0, 1000, 0}, 20},
    };
    for (const Case &c : weak) {
        int samples = w.samples;
        // Four samples are pending, and this place is over a foot away, so an accepted contact
        // would close their point and change the count.
        contact(96, 70, c.f, c.speed);
        EXPECT_EQ(w.samples, samples) << c.what;
    }
}
} // namespace
