#include <gtest/gtest.h>

#include "fake_host.h"
#include "ui/main_loop.h"

namespace
{
struct FramePacing : ::testing::Test {
    FakeHost fake;
    void SetUp() override
    {
        reset_loop_state();
        app.host = fake.host();
    }
    void TearDown() override { reset_loop_state(); }
    // A frame whose drawing took `seconds` of wall time.
    double frame_after(double seconds)
    {
        fake.time += seconds;
        return pace_frame();
    }
};

TEST_F(FramePacing, LongFrameIsCappedAtSixteenTicks)
{
    EXPECT_DOUBLE_EQ(frame_after(0.5), 0.125);
    EXPECT_DOUBLE_EQ(app.target_time, 0.125);
    EXPECT_DOUBLE_EQ(app.game_clock, 0.125);
    EXPECT_EQ(fake.slept, 0);
}

TEST_F(FramePacing, OrdinaryFrameStepsItsOwnDuration)
{
    EXPECT_DOUBLE_EQ(frame_after(0.02), 0.02);
}

TEST_F(FramePacing, ShortFrameSleepsOnlyToTheEndOfTheTick)
{
    double step = frame_after(0.003);
    EXPECT_DOUBLE_EQ(step, tick_seconds);
    EXPECT_NEAR(fake.slept, tick_seconds - 0.003, 1e-12);
}

TEST_F(FramePacing, FixedFrameRateStepsExactlyOnePeriod)
{
    app.flags.lock_fps = 50;
    for (double drawing : {0.001, 0.015, 0.019, 0.03, 0.2}) {
        double before = app.target_time;
        EXPECT_DOUBLE_EQ(frame_after(drawing), 0.02) << drawing;
        EXPECT_DOUBLE_EQ(app.target_time - before, 0.02) << drawing;
    }
    // Fast frames were padded to the period by sleeping.
    EXPECT_GT(fake.slept, 0.0);
}

TEST_F(FramePacing, WarpRunsAHundredTicksWithoutSleeping)
{
    app.flags.warp = true;
    EXPECT_DOUBLE_EQ(frame_after(0.001), 100 * tick_seconds);
    EXPECT_EQ(fake.slept, 0);
    static int ticks;
    ticks = 0;
    pretend_track_loaded(true);
    give_bike(0);
    loop_race_tick = [] { ticks++; };
    app.view_mode = ViewMode::rider;
    run_due_ticks();
    EXPECT_EQ(ticks, 100);
}

TEST_F(FramePacing, FrameBucketsCountDurations)
{
    frame_after(0.01); // between 1 and 2 ticks: bucket 1
    frame_after(0.5);  // beyond 64 ticks: bucket 7
    EXPECT_EQ(app.frame_buckets[1], 1);
    EXPECT_EQ(app.frame_buckets[7], 1);
    EXPECT_DOUBLE_EQ(app.shortest_step, 0.01);
    EXPECT_DOUBLE_EQ(app.longest_step, 0.125);
}

struct StretchCase {
    int server_estimate;
    int race_tick;
    int start_tick;
    double factor;
};

class OnlineStretch : public FramePacing, public ::testing::WithParamInterface<StretchCase>
{
};

TEST_P(OnlineStretch, FollowsTheServer)
{
    const StretchCase &c = GetParam();
    pretend_online(c.server_estimate);
    race.tick = c.race_tick;
    race.start_tick = c.start_tick;
    app.flags.lock_fps = 50; // ignored online
    EXPECT_DOUBLE_EQ(frame_after(0.02), 0.02 * c.factor);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnlineStretch,
                         ::testing::Values(
                             // Level with the server: lag -1 tick, slowed a hair.
                             StretchCase{100, 100, 0, 0.5 + 0.5 * (1 - tick_seconds)},
                             // Far ahead of the server: half speed.
                             StretchCase{0, 300, 0, 0.5},
                             // Two ticks behind after the start: at most an eighth faster.
                             StretchCase{103, 100, 0, 1 + 0.125 * (16 * tick_seconds)},
                             // Far behind after the start: an eighth faster.
                             StretchCase{1000, 100, 0, 1.125},
                             // Half a second behind before the start: catches up fast.
                             StretchCase{165, 100, 500, 1 + 3 * 0.5}, StretchCase{1000, 100, 500, 4}));
} // namespace
