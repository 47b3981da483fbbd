// Learning recorded lines into the tables, the eviction of the worst line,
// the costs by strategy, personalities, and the gate bookkeeping of a ride.
#include <gtest/gtest.h>

#include "robot_fixture.h"

namespace
{
class Learning : public ::testing::Test
{
  protected:
    void SetUp() override { three_gate_track(); }
    void TearDown() override { no_track(); }
    // Every slot of segment 1 holds a tested line from its own start.
    void fill_segment(int worst_slot, int worst_time)
    {
        for (int i = 0; i < lines_per_segment; i++) {
            auto p = straight_line(10.0f * i, 0, 4);
            LineSlot &s = segment_lines(1)[i];
            store_line(&s, p.data(), 4, 500, 1000);
            s.tested = 5;
            s.sum_first = 5 * 500;
            s.sum_two = 5 * (i == worst_slot ? worst_time : 1000);
        }
    }
};

TEST_F(Learning, TheSameRecordingTwiceIsADuplicate)
{
    auto p = straight_line(0, 0, 6);
    EXPECT_EQ(submit_line(1, p.data(), 6, false, 0, 300, 640), learn_stored);
    p[3].speed += 0.05f; // within the tolerance
    p[2].position[0] += 0.05f;
    EXPECT_EQ(submit_line(1, p.data(), 6, false, 0, 300, 640), learn_duplicate);
    EXPECT_EQ(line_count(1), 1);
    EXPECT_EQ(segment_lines(1)[0].learned_first, 300);
    EXPECT_EQ(segment_lines(1)[0].learned_two, 640);
}

TEST_F(Learning, EmptyOrSpoiledRecordingsAreCancelled)
{
    auto p = straight_line(0, 0, 6);
    EXPECT_EQ(submit_line(1, p.data(), 0, false, 0, 300, 640), learn_cancelled);
    EXPECT_EQ(submit_line(1, p.data(), 6, true, 0, 300, 640), learn_cancelled);
    EXPECT_EQ(line_count(1), 0);
}

TEST_F(Learning, ALineOffTheCourseOrWithALiftInItIsNotLearned)
{
    auto far = straight_line(-45, 0, 6); // the checkpoints stand on x = 0
    EXPECT_EQ(submit_line(1, far.data(), 6, false, 0, 300, 640), learn_cancelled);
    auto lifted = straight_line(0, 0, 6);
    for (int i = 3; i < 6; i++)
        lifted[i].position[2] -= 40; // put back further on between two points
    EXPECT_EQ(submit_line(1, lifted.data(), 6, false, 0, 300, 640), learn_cancelled);
    EXPECT_EQ(line_count(1), 0);
    auto wide = straight_line(-35, 0, 6); // wide, yet on the course
    EXPECT_EQ(submit_line(1, wide.data(), 6, false, 0, 300, 640), learn_stored);
}

TEST_F(Learning, AFullSegmentTakesALineTwentyPercentFasterThanItsWorst)
{
    fill_segment(17, 1200);
    auto p = straight_line(-30, 0, 5);
    EXPECT_EQ(submit_line(1, p.data(), 5, false, 0, 500, 1080), learn_too_slow); // 10 % faster
    EXPECT_EQ(submit_line(1, p.data(), 5, false, 0, 500, 960), learn_stored);    // 20 % faster
    EXPECT_EQ(segment_lines(1)[17].point_count, 5);
    EXPECT_EQ(segment_lines(1)[17].tested, 0);
    EXPECT_EQ(line_count(1), lines_per_segment);
}

TEST_F(Learning, ProvenLinesAreKeptWhileThereAreFewOfThem)
{
    fill_segment(17, 1200);
    for (int i = 0; i < lines_per_segment; i++)
        if (i != 17 && i >= 10)
            segment_lines(1)[i].cancelled = 9; // only 10 lines ride better than they fail
    segment_lines(1)[3].sum_two = 5 * 5000;    // the slowest, but proven
    auto p = straight_line(-30, 0, 5);
    EXPECT_EQ(submit_line(1, p.data(), 5, false, 0, 100, 200), learn_stored);
    EXPECT_EQ(segment_lines(1)[3].point_count, 4); // untouched
}

TEST(LineCost, StrategiesNeedDifferentNumbersOfRuns)
{
    LineSlot l{};
    l.tested = 4;
    l.sum_first = 4 * 700;
    l.cancelled = 1;
    EXPECT_EQ(line_cost(l, 0), line_unusable);
    EXPECT_EQ(line_cost(l, 1), line_unusable);
    EXPECT_EQ(line_cost(l, 2), 700 + 512); // cancel ratio 1/5 times 4
    l.tested = 5;
    l.sum_first = 5 * 700;
    EXPECT_EQ(line_cost(l, 0), 700 + 106);
    EXPECT_EQ(line_cost(l, 1), 700 + 121);
    LineSlot fresh{};
    EXPECT_EQ(line_cost(fresh, 3), 0); // untried lines are tried first
    EXPECT_LT(line_cost(fresh, 3), line_cost(l, 3));
}

TEST(LineConnection, TheNextLineMustStartWhereThisOneLeadsAtItsSpeed)
{
    // The next line's first two points lie one step of this line's pace
    // from the point this line would reach next.
    auto a = straight_line(0, 0, 5), b = straight_line(0, -40, 5, 20), far = straight_line(8, -40, 5, 20);
    LineSlot from{a.data(), 5}, to{b.data(), 5}, off{far.data(), 5};
    EXPECT_TRUE(lines_connect(from, to));
    EXPECT_FALSE(lines_connect(from, off));
    b[0].speed = b[1].speed = 10; // much slower at its start than this one ends
    EXPECT_FALSE(lines_connect(from, to));
}

using Personalities = RobotSlot;

TEST_F(Personalities, AnUnknownNameFallsBackToTheFirstRow)
{
    robot_rider(slot);
    set_personality(bike, "sabo");
    EXPECT_EQ(robot_rider(slot).personality, 3);
    set_personality(bike, "nobody");
    EXPECT_EQ(robot_rider(slot).personality, 1);
    set_personality(bike, "empty");
    EXPECT_EQ(robot_rider(slot).personality, 1);
}

// A rider without personality rides segment 0 and 1 and passes the switch
// points in order: the recording of segment 0 is learned at the second one.
TEST_F(RobotSlot, ARiderLearnsTheSegmentHeRodeCleanly)
{
    four_gate_track();
    race.slots[slot].kind = slot_local;
    RobotRider &r = robot_rider(slot);
    ASSERT_EQ(r.personality, 0);
    GateProgress &g = race.slots[slot].gates;
    float at = 100; // the start lies 100 ft before gate 0
    auto ride_to = [&](float z, int ticks) {
        float from = at;
        for (int i = 1; i <= ticks; i++) {
            at = from + (z - from) * i / ticks;
            place(0, at);
            // As in the race tick: the crossing, then learning, then the clock.
            update_gate_crossing(&g, 0, at, race.tick);
            learn_after_gates(slot, race.tick);
            race.tick++;
        }
    };
    ride_to(-5, 256); // through gate 0
    EXPECT_EQ(g.position, 1);
    EXPECT_EQ(line_count(0), 0);
    ride_to(-105, 256); // gate 1: segment 0 is complete with the one after it
    EXPECT_EQ(g.position, 2);
    ASSERT_EQ(line_count(0), 1);
    const LineSlot &l = segment_lines(0)[0];
    EXPECT_EQ(l.point_count, 8); // a point every quarter second of the first two seconds
    EXPECT_EQ(l.learned_first, gate_time(g, 0) - race.start_tick);
    EXPECT_EQ(l.learned_two, gate_time(g, 1) - race.start_tick);
    EXPECT_NEAR(l.points[2].position[2] - l.points[1].position[2], -105.0 * 32 / 256, 1e-3);

    bike->settled = 1; // the bike step saw it stop or touch down
    race.tick++;
    robots_after_tick();
    EXPECT_EQ(bike->settled, 2); // taken note of once
}
} // namespace
