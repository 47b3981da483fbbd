// The lines file: written and read back the same, old statistics bounded,
// and damaged or foreign files refused or cut short with a message.
#include <gtest/gtest.h>
#include <string>

#include "lines_fixture.h"

namespace
{
// These tests write the line tables out as text with lines_file_text and read text back with
// parse_lines_text, then look at the slots, the returned value and the error message. The tables
// are global: the fixture builds them on a three-gate track before each test and frees them
// afterwards. Parsing fills the tables that exist, so a test that needs them empty again has to
// allocate them anew first.
class LinesFile : public ::testing::Test
{
  protected:
    void SetUp() override { three_gate_track(); }
    void TearDown() override { no_track(); }
};

TEST_F(LinesFile, WrittenLinesReadBackTheSame)
{
    // The hand-written files in these tests name six segments in their header, so they fit only a
    // layout that gives this count.
    ASSERT_EQ(line_tables.segment_count, 6);
    auto a = straight_line(0, 0, 5), b = straight_line(3, -100, 3);
    b[1].speed = -35.5f; // in the air
    b[2].lean = -0.25f;
    store_line(&segment_lines(0)[0], a.data(), 5, 300, 640);
    store_line(&segment_lines(4)[7], b.data(), 3, 200, 500);
    segment_lines(4)[7].tested = 6;
    segment_lines(4)[7].sum_first = 1200;
    std::string text = lines_file_text();
    EXPECT_EQ(text.substr(0, 7), "ct03 6\n");
    // Point 1 of b: x 3, z -100 - 10 * 1 = -110. The negative speed keeps its sign in the file.
    EXPECT_NE(text.find("[3.000000 0.000000 -110.000000] -35.500000 0.000000\n"), std::string::npos);

    allocate_line_tables(); // everything gone
    ASSERT_EQ(line_count(0), 0);
    std::string error;
    ASSERT_TRUE(parse_lines_text(text.data(), text.size(), &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(line_count(0), 1);
    EXPECT_EQ(line_count(4), 1);
    const LineSlot &l = segment_lines(4)[0]; // slots fill from the first
    EXPECT_EQ(l.point_count, 3);
    EXPECT_EQ(l.learned_first, 200);
    EXPECT_EQ(l.learned_two, 500);
    EXPECT_EQ(l.tested, 6);
    EXPECT_EQ(l.sum_first, 1200);
    EXPECT_FLOAT_EQ(l.points[1].speed, -35.5f);
    EXPECT_FLOAT_EQ(l.points[2].lean, -0.25f);
    EXPECT_NE(l.id, segment_lines(0)[0].id);
    // The second line moved from slot 7 to slot 0, yet the text is the same: slot numbers are not
    // part of it.
    EXPECT_EQ(lines_file_text(), text);
}

TEST_F(LinesFile, HugeStatisticsAreHalvedKeepingTheAverages)
{
    // Two halvings bring 200000 runs to 50000, 140000 cancelled to 35000 and the sum of 200000000
    // to 50000000, all within the bounds checked below.
    std::string text = "ct03 6\n1\n1 100 200 200000 90 180 4000000 200000000 140000\n[0 0 0] 30 0\n0\n0\n0\n0\n0\n";
    std::string error;
    ASSERT_TRUE(parse_lines_text(text.data(), text.size(), &error));
    const LineSlot &l = segment_lines(0)[0];
    EXPECT_LE(l.tested, 65535);
    EXPECT_LE(l.cancelled, 65535);
    EXPECT_LE(l.sum_two, 100000000);
    EXPECT_EQ(l.sum_two / l.tested, 1000); // halved alike
    EXPECT_EQ(l.sum_first / l.tested, 20);
}

TEST_F(LinesFile, MoreThanFortyFiveLinesAreReadAndDropped)
{
    // Segment 0 announces two lines more than its 45 slots hold. Their text must still be
    // consumed, or the count of segment 1 would be read from the wrong place.
    std::string text = "ct03 6\n47\n";
    for (int i = 0; i < 47; i++)
        text += "1 1 1 0 1000000 1000000 0 0 0\n[" + std::to_string(i) + " 0 0] 10 0\n";
    text += "1\n1 1 1 0 1000000 1000000 0 0 0\n[5 5 5] 10 0\n0\n0\n0\n0\n";
    std::string error;
    ASSERT_TRUE(parse_lines_text(text.data(), text.size(), &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(line_count(0), 45);
    EXPECT_EQ(line_count(1), 1); // reading went on in step
}

struct BadFile {
    const char *name;
    std::string text;
    // Also the result expected from the parser: true with a message means a partial read, so the
    // result alone does not prove a whole file.
    bool kept; // lines before the damage stay
    int lines_left;
};

TEST_F(LinesFile, DamagedFilesAreRefusedOrCutWithAMessage)
{
    const std::string good = "1 10 20 0 1000000 1000000 0 0 0\n[1 2 3] 10 0\n";
    // A wrong header or segment count refuses the file; damage after the header keeps the lines
    // completed before it.
    const BadFile cases[] = {
        {"empty", "", false, 0},
        {"garbage", "\x01\xff garbage", false, 0},
        {"other magic", "ct02 6\n", false, 0},
        {"other layout", "ct03 5\n0\n0\n0\n0\n0\n", false, 0},
        {"no count", "ct03", false, 0},
        {"cut in a point", "ct03 6\n2\n" + good + "2 10 20 0 0 0 0 0 0\n[1 2 3] 10 0\n[4 5", true, 1},
        {"cut in the statistics", "ct03 6\n2\n" + good + "2 10 20", true, 1},
        {"negative point count", "ct03 6\n1\n-4 0 0 0 0 0 0 0 0\n", true, 0},
        {"huge point count", "ct03 6\n1\n999999999 0 0 0 0 0 0 0 0\n[1 2 3] 1 0\n", true, 0},
        {"not a number", "ct03 6\n1\n1 1 1 0 0 0 0 0 0\n[nan 2 3] 1 0\n", true, 0},
        {"infinite", "ct03 6\n1\n1 1 1 0 0 0 0 0 0\n[1 2 3] inf 0\n", true, 0},
        {"overflowing int", "ct03 6\n1\n1 99999999999 1 0 0 0 0 0 0\n[1 2 3] 1 0\n", true, 0},
        {"missing segments", "ct03 6\n1\n" + good, true, 1},
    };
    for (const BadFile &c : cases) {
        // Fresh tables, so that lines kept from the previous case are not counted in this one.
        allocate_line_tables();
        std::string error;
        EXPECT_EQ(parse_lines_text(c.text.data(), c.text.size(), &error), c.kept) << c.name;
        EXPECT_NE(error, "") << c.name;
        EXPECT_EQ(line_count(0), c.lines_left) << c.name;
    }
}

TEST(LinesFileNames, OneFilePerSkill)
{
    EXPECT_STREQ(lines_file_name(0), "lines_novice");
    EXPECT_STREQ(lines_file_name(1), "lines_amateur");
    EXPECT_STREQ(lines_file_name(2), "lines_expert");
    // A skill outside 0 to 2 gets the novice name.
    EXPECT_STREQ(lines_file_name(7), "lines_novice");
}
} // namespace
