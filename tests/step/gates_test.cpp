/*
 * Feeds timing gate texts to the parser and checks what lands in the global track_gates: start
 * gates, checkpoints and the two lap lists. Positions in a race count through the first lap and
 * then on into the normal lap. As the result is global, the tests free it before the next text is
 * parsed.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "track/gates.h"

static const char example[] = "startinggate:\n"
                              "[12.000000 3.500000 -40.000000] 1.570796\n"
                              "[12.000000 3.500000 -30.000000] 7.0\n"
                              "checkpoints:\n"
                              "30.000000 [0.000000 0.000000 0.000000] [-1.000000 0.000000 0.000000]\n"
                              "25.000000 [-200.000000 0.000000 50.000000] [0.000000 0.000000 1.000000]\n"
                              "30.000000 [0.000000 0.000000 100.000000] [1.000000 0.000000 0.000000]\n"
                              "firstlap:\n"
                              "0 1 2 \n"
                              "normallap:\n"
                              "0 100001 2 \n";

TEST(Gates, ReadsTheExampleFile)
{
    parse_timing_gates(example);
    EXPECT_EQ(track_gates.start_count, 2);
    // Headings are wrapped: 7.0 becomes 7.0 - 6.283 = 0.717.
    EXPECT_NEAR(track_gates.start[1].heading, 7.0 - 2 * M_PI, 1e-5);
    EXPECT_EQ(track_gates.checkpoint_count, 3);
    EXPECT_EQ(track_gates.first_count, 3);
    EXPECT_EQ(track_gates.normal_count, 3);
    EXPECT_EQ(track_gates.first_switches, 3);
    // The entry 100001 is not counted, which leaves 0 and 2.
    EXPECT_EQ(track_gates.normal_switches, 2);
    // Position 4 is past the three first-lap entries, so it is entry 4 - 3 = 1 of the normal lap:
    // 100001, checkpoint 1.
    EXPECT_EQ(gate_checkpoint(4), 1);
    EXPECT_EQ(gate_sequence_entry(4), 100001);
    EXPECT_EQ(gate_segment_index(3), 3);
    EXPECT_EQ(gate_segment_index(5), 4); // 0 and 2 of the normal lap: folded after SF
    free_timing_gates();
}

TEST(Gates, BadFilesKeepTheStartGatesOnly)
{
    // Start gates are optional. A blank line after them loses the checkpoints but keeps the gates,
    // and a normal lap whose sole entry is 100000 or more loses the checkpoints too.
    struct Case {
        const char *text;
        int checkpoints, start_gates;
    } cases[] = {
        {"checkpoints:\n1 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n", 1, 0},
        {"startinggate:\n[1 2 3] 0\n\ncheckpoints:\n1 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n", 0, 1},
        {"checkpoints:\n1 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n100000\n", 0, 0},
        {"nonsense\n", 0, 0},
    };
    for (const Case &c : cases) {
        parse_timing_gates(c.text);
        EXPECT_EQ(track_gates.checkpoint_count, c.checkpoints) << c.text;
        EXPECT_EQ(track_gates.start_count, c.start_gates) << c.text;
        free_timing_gates();
    }
}

TEST(Gates, LapEntriesAreClamped)
{
    parse_timing_gates("checkpoints:\n1 [0 0 0] [1 0 0]\n1 [0 0 0] [1 0 0]\n1 [0 0 0] [1 0 0]\n"
                       "firstlap:\n-5 100007 7\nnormallap:\n0\n");
    ASSERT_EQ(track_gates.checkpoint_count, 3);
    // Three checkpoints allow 0 to 2. An entry of 100000 or more keeps that part and has the rest
    // clamped, so 100007 becomes 100002.
    EXPECT_EQ(track_gates.laps[0], 0);
    EXPECT_EQ(track_gates.laps[1], 100002);
    EXPECT_EQ(track_gates.laps[2], 2);
    free_timing_gates();
}

TEST(Gates, GridRowsStandBehindTheGates)
{
    parse_timing_gates("startinggate:\n[100 5 200] 0\n[110 5 200] 0\ncheckpoints:\n");
    // Two gates make rows of two: place 2 is back at the first gate, 10 further behind.
    GridPlace first = grid_position(0, 1000), third = grid_position(2, 1000);
    EXPECT_FLOAT_EQ(first.x, 100);
    EXPECT_FLOAT_EQ(first.z, 200.625f);
    EXPECT_FLOAT_EQ(third.z, 210.625f);
    EXPECT_FLOAT_EQ(grid_position(1, 1000).x, 110);
    free_timing_gates();
    // Without gates the grid starts from the middle of the track, 1000 / 2 = 500.
    GridPlace open = grid_position(3, 1000);
    EXPECT_FLOAT_EQ(open.x, 515);
    EXPECT_FLOAT_EQ(open.z, 500);
    EXPECT_EQ(open.heading, 0);
}
