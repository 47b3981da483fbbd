// Timing gates: the reader's acceptance rules, the writer, the crossing test
// a rider goes through every tick, lap counting and the barrier drop.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "core/datafile.h"
#include "ground_fixture.h"
#include "track/gates.h"
#include "track/statue.h"

namespace
{

struct GatesTest : ::testing::Test {
    void SetUp() override { forget_messages(); }
    void TearDown() override { free_timing_gates(); }
};

// Three gates in a row along +z, 20 ft apart, radius 5; the first lap passes
// 0 1 2, every later lap 0 1 2 again with 1 not a switch point.
const char row_of_three[] = "checkpoints:\n"
                            "5 [0 0 0] [0 0 1]\n"
                            "5 [0 0 20] [0 0 1]\n"
                            "5 [0 0 40] [0 0 1]\n"
                            "firstlap:\n0 1 2\nnormallap:\n0 100001 2\n";

TEST_F(GatesTest, SectionsAndTheirFailures)
{
    struct Case {
        const char *what;
        const char *text;
        int checkpoints, start_gates, first, normal;
    } cases[] = {
        {"no start gates", row_of_three, 3, 0, 3, 3},
        {"start gates then checkpoints",
         "startinggate:\n[1 2 3] 0\n[4 5 6] 1 a.jm b.ppm c.shp\n  checkpoints:\n"
         "1 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n",
         1, 2, 1, 1},
        {"blank line before the header",
         "startinggate:\n[1 2 3] 0\n\ncheckpoints:\n1 [0 0 0] [1 0 0]\n"
         "firstlap:\n0\nnormallap:\n0\n",
         0, 1, 0, 0},
        {"header glued to a word", "startinggate:x\n[1 2 3] 0\ncheckpoints:\n1 [0 0 0] [1 0 0]\n", 0, 0, 0, 0},
        {"normal lap of flagged entries only", "checkpoints:\n1 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n100000\n", 0,
         0, 0, 0},
        {"first lap missing", "checkpoints:\n1 [0 0 0] [1 0 0]\nnormallap:\n0\n", 0, 0, 0, 0},
        {"empty normal lap", "checkpoints:\n1 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n", 0, 0, 0, 0},
        {"no checkpoints", "checkpoints:\nfirstlap:\n0\nnormallap:\n0\n", 0, 0, 0, 0},
        {"truncated checkpoint", "checkpoints:\n1 [0 0 0] [1 0 0]\n2 [0 0 ", 0, 0, 0, 0},
        {"junk", "\x01\x02 [[[ 1e999999 nan", 0, 0, 0, 0},
        {"empty", "", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        parse_timing_gates(c.text);
        EXPECT_EQ(track_gates.checkpoint_count, c.checkpoints);
        EXPECT_EQ(track_gates.start_count, c.start_gates);
        EXPECT_EQ(track_gates.first_count, c.first);
        EXPECT_EQ(track_gates.normal_count, c.normal);
        EXPECT_EQ(track_gates.laps == nullptr, c.first == 0);
        free_timing_gates();
    }
}

TEST_F(GatesTest, AbsurdCountsStopAtTheLimits)
{
    std::string text = "startinggate:\n";
    for (int i = 0; i < 200; i++)
        text += "[0 0 0] 0 null null null\n";
    parse_timing_gates(text.c_str());
    // The 161st line is taken as the header, which it is not.
    EXPECT_EQ(track_gates.start_count, max_start_gates);
    EXPECT_EQ(track_gates.checkpoint_count, 0);
    free_timing_gates();

    // Full lists are accepted; one entry more leaves an entry where the next header should be.
    for (int extra : {0, 1}) {
        text = "checkpoints:\n";
        for (int i = 0; i < max_checkpoints; i++)
            text += "1 [0 0 0] [1 0 0]\n";
        text += "firstlap:\n";
        for (int i = 0; i < max_lap_entries + extra; i++)
            text += "0 ";
        text += "\nnormallap:\n0 99999999999 -99999999999\n";
        parse_timing_gates(text.c_str());
        EXPECT_EQ(track_gates.checkpoint_count, extra ? 0 : max_checkpoints);
        if (!extra) {
            EXPECT_EQ(track_gates.first_count, max_lap_entries);
            EXPECT_EQ(track_gates.laps[max_lap_entries + 1], gate_no_switch + max_checkpoints - 1);
            EXPECT_EQ(track_gates.laps[max_lap_entries + 2], 0);
        }
        free_timing_gates();
    }
}

TEST_F(GatesTest, StartGatesMakeBarriersAhead)
{
    parse_timing_gates("startinggate:\n[100 5 200] 7.0\n[10 0 10] 0 null tex.ppm null\ncheckpoints:\n");
    ASSERT_EQ(track_gates.start_count, 2);
    const StartGate &g = track_gates.start[0];
    EXPECT_NEAR(g.heading, 7.0 - 2 * M_PI, 1e-5);
    EXPECT_EQ(g.drop, 1);
    ASSERT_EQ(statues.count, 2);
    const Statue &b = statues.items[g.object];
    EXPECT_NEAR(b.position[0], 100 - 3 * std::sin(g.heading), 1e-4);
    EXPECT_NEAR(b.position[2], 200 - 3 * std::cos(g.heading), 1e-4);
    EXPECT_STREQ(b.model_name, start_gate_default_model);
    EXPECT_STREQ(b.shape_name, start_gate_default_shape);
    // Without the game data the default shape is missing, and says so.
    EXPECT_TRUE(recent_message("Warning: missing shape file @startgate.shp"));
    const Statue &named = statues.items[track_gates.start[1].object];
    EXPECT_EQ(named.model_name, nullptr);
    EXPECT_STREQ(named.texture_name, "tex.ppm");
    EXPECT_EQ(named.shape, nullptr);
}

TEST_F(GatesTest, HeadingsThatAreNotNumbersFaceZero)
{
    parse_timing_gates("startinggate:\n[0 0 0] nan null null null\n[0 0 0] inf null null null\ncheckpoints:\n");
    ASSERT_EQ(track_gates.start_count, 2);
    EXPECT_EQ(track_gates.start[0].heading, 0);
    EXPECT_EQ(track_gates.start[1].heading, 0);
}

TEST_F(GatesTest, LapEntriesAreClampedAndCounted)
{
    parse_timing_gates("checkpoints:\n1 [0 0 0] [1 0 0]\n1 [0 0 0] [1 0 0]\n1 [0 0 0] [1 0 0]\n"
                       "firstlap:\n-5 100007 7\nnormallap:\n100000 1\n");
    ASSERT_EQ(track_gates.checkpoint_count, 3);
    const int expected[] = {0, 100002, 2, 100000, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(track_gates.laps[i], expected[i]) << i;
    // The switch points are counted as read: -5 is one.
    EXPECT_EQ(track_gates.first_switches, 2);
    EXPECT_EQ(track_gates.normal_switches, 1);
}

TEST_F(GatesTest, WrittenFileReadsBackTheSame)
{
    const char text[] = "startinggate:\n"
                        "[12.000000 3.500000 -40.000000] 1.570796\n"
                        "[12.000000 3.500000 -30.000000] 1.570796 a.jm null b.shp\n"
                        "checkpoints:\n"
                        "30.000000 [0.000000 0.000000 0.000000] [-1.000000 0.500000 0.000000]\n"
                        "25.000000 [-200.000000 0.000000 50.000000] [0.000000 0.000000 1.000000]\n"
                        "firstlap:\n"
                        "0 1 \n"
                        "normallap:\n"
                        "0 100001 \n";
    parse_timing_gates(text);
    EXPECT_EQ(gates_file_text(), text);

    TrackDir d;
    setenv("XDG_DATA_HOME", d.dir().c_str(), 1);
    reset_data_roots();
    ASSERT_TRUE(write_timing_gates("sometrack"));
    free_timing_gates();
    read_timing_gates("@sometrack/timing_gates");
    EXPECT_EQ(gates_file_text(), text);
    unsetenv("XDG_DATA_HOME");
    reset_data_roots();
}

// A rider stepped along z through the row of three gates.
struct Rider {
    GateProgress p{};
    ~Rider() { free_gate_progress(&p); }
    int at(float z, int tick) { return update_gate_crossing(&p, 0, z, tick); }
};

TEST_F(GatesTest, CrossingStampsTheFirstTickInsideOnly)
{
    parse_timing_gates(row_of_three);
    Rider r;
    EXPECT_EQ(r.at(-1, 10), -1); // behind the line
    EXPECT_EQ(r.at(0, 11), 0);
    EXPECT_EQ(r.at(2, 12), -1); // still inside the gate just passed
    EXPECT_EQ(r.p.position, 1);
    EXPECT_EQ(r.p.times[0], 11);
    EXPECT_EQ(r.at(6, 13), -1); // beyond the radius
    EXPECT_EQ(r.at(20, 14), 1);
    EXPECT_EQ(r.at(40, 15), 2);
    EXPECT_EQ(laps_completed(r.p), 1);
    EXPECT_FLOAT_EQ(lap_time(r.p, 1, 7), 8 / 128.0f);
    EXPECT_FLOAT_EQ(lap_time(r.p, -1, 7), 8 / 128.0f);
    EXPECT_EQ(lap_time(r.p, 2, 7), 0);
    EXPECT_EQ(lap_index(r.p), 1);
}

TEST_F(GatesTest, SkippedGatesCanBeTakenBackButNoLapEndIsSkipped)
{
    parse_timing_gates(row_of_three);
    Rider r;
    r.at(0, 1);
    // Gate 2 ends the lap: while it is unreached nothing beyond it is looked at.
    EXPECT_EQ(r.at(40, 2), 2); // skips 1 (offset +1)
    EXPECT_EQ(r.p.times[1], -1);
    EXPECT_EQ(r.p.position, 3);
    // Back into skipped gate 1, two positions behind: it gets its time and progress resumes after it.
    EXPECT_EQ(r.at(20, 3), 1);
    EXPECT_EQ(r.p.position, 2);
    EXPECT_EQ(r.p.times[1], 3);

    Rider s;
    s.at(0, 1);                // next is 1, then the lap end 2, then 3 (gate 0 of lap 2)
    EXPECT_EQ(s.at(0, 2), -1); // offset +2 is gate 0 again, but beyond the unpassed lap end
    s.at(20, 3);
    EXPECT_EQ(s.at(0, 4), -1); // offset +1 is gate 0 beyond the lap end 2
    EXPECT_EQ(s.p.position, 2);
}

TEST_F(GatesTest, ResettingThePositionForgetsLaterTimes)
{
    parse_timing_gates(row_of_three);
    Rider r;
    r.at(0, 1), r.at(20, 2), r.at(40, 3);
    r.p.finished = 1;
    EXPECT_EQ(r.at(0, 4), -1); // a finished rider passes nothing
    set_gate_position(&r.p, 1);
    EXPECT_EQ(r.p.finished, 0);
    EXPECT_EQ(r.p.time_count, 1);
    EXPECT_EQ(laps_completed(r.p), 0);
    EXPECT_EQ(lap_index(r.p), 1);
}

TEST_F(GatesTest, SequenceHelpers)
{
    parse_timing_gates(row_of_three);
    const struct {
        int s, checkpoint, segment;
        bool lap_end;
    } cases[] = {{0, 0, 0, false}, {2, 2, 2, true},  {3, 0, 3, false}, {4, 1, 4, false},
                 {5, 2, 4, true},  {6, 0, 3, false}, {8, 2, 4, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(gate_checkpoint(c.s), c.checkpoint) << c.s;
        EXPECT_EQ(gate_segment_index(c.s), c.segment) << c.s;
        EXPECT_EQ(is_lap_end(c.s), c.lap_end) << c.s;
    }
    free_timing_gates();
    GateProgress none{};
    EXPECT_EQ(find_gate_crossing(none, 0, 0), -1);
    EXPECT_EQ(laps_completed(none), 0);
    EXPECT_EQ(lap_index(none), 0);
}

TEST_F(GatesTest, BarriersFallInAQuarterSecondUnlessHeld)
{
    parse_timing_gates("startinggate:\n[100 0 100] 0\n[120 0 100] 0\ncheckpoints:\n");
    ASSERT_EQ(statues.count, 2);
    const int start = 1000;
    update_start_gates(start - 1, start);
    // Raised: the hinge turns the forward axis up by 3pi/16.
    EXPECT_NEAR(statues.items[0].orientation[5], std::sin(3 * M_PI / 16), 1e-5);
    int tick = start;
    for (; track_gates.start[0].drop > 0 && tick < start + 100; tick++) {
        statues.items[1].last_contact_tick = tick + 1; // held by a bike every tick
        update_start_gates(tick + 1, start);
    }
    EXPECT_EQ(tick - start, 32);
    EXPECT_FLOAT_EQ(track_gates.start[0].drop_speed, 8);
    EXPECT_FLOAT_EQ(track_gates.start[1].drop, 1);
    EXPECT_FLOAT_EQ(track_gates.start[1].drop_speed, 0);
    EXPECT_NEAR(statues.items[0].orientation[5], 0, 1e-6);
    // Ten seconds after the start the animation no longer runs.
    track_gates.start[0].drop = 0.5f;
    update_start_gates(start + 10 * 128 + 1, start);
    EXPECT_FLOAT_EQ(track_gates.start[0].drop, 0.5f);
}

TEST_F(GatesTest, GridRowsStandBehindTheGates)
{
    parse_timing_gates("startinggate:\n[100 5 200] 0\n[110 5 200] 0\ncheckpoints:\n");
    GridPlace first = grid_position(0, 1000), third = grid_position(2, 1000);
    EXPECT_FLOAT_EQ(first.z, 200.625f);
    EXPECT_FLOAT_EQ(third.z, 210.625f);
    EXPECT_FLOAT_EQ(grid_position(1, 1000).x, 110);
}

} // namespace
