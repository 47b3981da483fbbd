/*
 * Feeds short texts held in memory to the tileinfo reader, the texturelist reader and the roost
 * line parser, then checks the surfaces, warnings and texture loads that come out. The fixtures
 * open a stream over the text, let a reader fill a surface array and hand back the number of
 * surfaces. Message history and the texture loading seam are shared between tests, so both are put
 * into a known state around the tests that depend on them.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "ground_fixture.h"
#include "track/tileinfo.h"

namespace
{

// The readers get a bare pointer to the array and no size, so it must hold max_surfaces entries.
// GoogleTest builds a new fixture for each test, so no surface or recorded name carries over.
struct TileinfoTest : ::testing::Test {
    std::vector<SurfaceType> out = std::vector<SurfaceType>(max_surfaces);
    std::vector<std::string> loaded;

    // Messages from an earlier test are dropped first; otherwise a warning check could pass on an
    // old message.
    void SetUp() override
    {
        forget_messages();
        // Stands in for real texture loading. The handle is the number of loads so far, so the
        // first texture gets 1 and the second 2, and a test can tell which load a surface refers
        // to.
        ground_seams.load_texture = [this](const char *name) {
            loaded.push_back(name);
            return (unsigned)loaded.size();
        };
    }
    // The recorder captures this fixture, so the global seam must let go of it before the fixture
    // is destroyed.
    void TearDown() override { ground_seams = GroundSeams{}; }

    // The stream is closed before anything is checked, so the results have to stand without it. A
    // second call in the same test fills the array from index 0 again.
    int read(const std::string &text)
    {
        DataStream *s = open_memory_data(text.data(), text.size());
        int n = read_tileinfo(s, out.data());
        close_data(s);
        return n;
    }
};

TEST_F(TileinfoTest, DefaultsOfAnEmptyBlock)
{
    ASSERT_EQ(read("addtile\n"), 1);
    const SurfaceType &s = out[0];
    EXPECT_STREQ(s.name, "");
    EXPECT_FLOAT_EQ(s.friction[0].coefficient, 1.0f);
    EXPECT_FLOAT_EQ(s.friction[0].slip_speed, 1.0f);
    // An entry with no point in it has slip speed 0, here the one after the single default point.
    EXPECT_FLOAT_EQ(s.friction[1].slip_speed, 0.0f);
    EXPECT_FLOAT_EQ(s.roll_resist[0].first, 5.0f);
    EXPECT_FLOAT_EQ(s.roll_resist[0].second, 15.0f);
    EXPECT_FLOAT_EQ(s.roll_resist[0].speed, 1.0f);
    for (const RoostType &r : s.roost)
        EXPECT_EQ(r.kind, roost_none);
    const ErosionParams &e = s.erosion;
    // Both arrays list the fields in the same order, and the index printed on failure finds the
    // field in either of them. A new field needs an entry in both and a larger loop bound.
    float expected[] = {1, 50, 150, 2, 4, 0.125f, 2, -0.5f, 0.5f, 10, 15, 0, 5, 1, 1.5f, 0};
    float got[] = {e.depth,        e.lower,           e.upper,      e.displacement,  e.radius,   e.inner_depth,
                   e.inner_radius, e.min_slope,       e.max_slope,  e.off_speed,     e.on_speed, e.slip_lower,
                   e.slip_upper,   e.slip_base_scale, e.slip_scale, e.downhill_scale};
    for (int k = 0; k < 16; k++)
        EXPECT_FLOAT_EQ(got[k], expected[k]) << k;
    EXPECT_FLOAT_EQ(e.project_to_ground, 1.0f);
    ASSERT_EQ(e.limit_count, 2);
    EXPECT_FLOAT_EQ(e.limit_depth[0], 0);
    EXPECT_FLOAT_EQ(e.limit_first[0], 1);
    EXPECT_FLOAT_EQ(e.limit_depth[1], 1);
    EXPECT_FLOAT_EQ(e.limit_second[1], 0);
}

TEST_F(TileinfoTest, FrictionPointsAreSortedBySlipSpeed)
{
    // Given in the order 2, 6, 4, the points come out as 2, 4, 6, and each coefficient moves along
    // with its speed.
    ASSERT_EQ(read("texture @dirt.png\nfriction 1.2 2\nfriction 0.8 6\nfriction 1.0 4\naddtile\n"), 1);
    const FrictionPoint *f = out[0].friction;
    EXPECT_FLOAT_EQ(f[0].slip_speed, 2);
    EXPECT_FLOAT_EQ(f[0].coefficient, 1.2f);
    EXPECT_FLOAT_EQ(f[1].slip_speed, 4);
    EXPECT_FLOAT_EQ(f[1].coefficient, 1.0f);
    EXPECT_FLOAT_EQ(f[2].slip_speed, 6);
    EXPECT_FLOAT_EQ(f[2].coefficient, 0.8f);
    EXPECT_FLOAT_EQ(f[3].slip_speed, 0);
    // Named after its texture, which was loaded at once.
    EXPECT_STREQ(out[0].name, "@dirt.png");
    EXPECT_STREQ(out[0].texture_name, "@dirt.png");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(out[0].texture, 1u);
}

TEST_F(TileinfoTest, NinthPointOfACurveIsRefused)
{
    // Speeds rise from 1 to 9, so sorting changes nothing and the refused point is the last one
    // read. The first eight stay as they were, and the block still yields a surface.
    std::string text;
    for (int k = 1; k <= 9; k++)
        text += "friction " + std::to_string(k) + " " + std::to_string(k) + "\n";
    for (int k = 1; k <= 9; k++)
        text += "roll_resist 1 2 " + std::to_string(k) + "\n";
    ASSERT_EQ(read(text + "addtile\n"), 1);
    EXPECT_TRUE(recent_message("tileinfo warning: too many friction points"));
    EXPECT_TRUE(recent_message("tileinfo warning: too many roll_resist points"));
    for (int k = 0; k < 8; k++) {
        EXPECT_FLOAT_EQ(out[0].friction[k].coefficient, (float)(k + 1));
        EXPECT_FLOAT_EQ(out[0].roll_resist[k].speed, (float)(k + 1));
    }
}

TEST_F(TileinfoTest, CurveValuesAreLimited)
{
    ASSERT_EQ(read("friction -1 0\nroll_resist -2 -3 -4\naddtile\n"), 1);
    EXPECT_FLOAT_EQ(out[0].friction[0].coefficient, 0);
    // A speed of 0 or less is raised to 2 to the power -20, which keeps the point distinct from an
    // unused entry with speed 0.
    EXPECT_FLOAT_EQ(out[0].friction[0].slip_speed, 1.0f / 1048576);
    EXPECT_FLOAT_EQ(out[0].roll_resist[0].first, 0);
    EXPECT_FLOAT_EQ(out[0].roll_resist[0].second, 0);
    EXPECT_FLOAT_EQ(out[0].roll_resist[0].speed, 1.0f / 1048576);
}

TEST_F(TileinfoTest, BadValuesKeepTheFieldAndWarn)
{
    // Covers a value too few, a word in place of a number, and nan and inf, which are refused
    // although number parsers commonly accept them. The last case shows that keys are
    // case-sensitive.
    struct Case {
        const char *line;
        const char *warning;
    } cases[] = {
        {"friction 1", "tileinfo warning: bad friction parameters"},
        {"friction nan 2", "tileinfo warning: bad friction parameters"},
        {"roll_resist 1 x 3", "tileinfo warning: bad roll_resist parameters"},
        {"erode_depth", "tileinfo warning: bad erode_depth"},
        {"erode_slip_scale soft", "tileinfo warning: bad erode_slip_scale"},
        {"erode_project_to_ground inf", "tileinfo warning: bad erode_project_to_ground"},
        {"erode_limit 1 2", "tileinfo warning: bad erode_limit"},
        {"Friction 1 1", "tileinfo warning: Unknown identifier 'Friction'"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that two cases expecting the same warning can't pass on one
        // message.
        forget_messages();
        ASSERT_EQ(read(std::string(c.line) + "\naddtile\n"), 1) << c.line;
        EXPECT_TRUE(recent_message(c.warning)) << c.line;
        EXPECT_FLOAT_EQ(out[0].friction[0].coefficient, 1.0f);
        EXPECT_FLOAT_EQ(out[0].erosion.depth, 1.0f);
        EXPECT_FLOAT_EQ(out[0].erosion.slip_scale, 1.5f);
        EXPECT_EQ(out[0].erosion.limit_count, 2);
    }
}

TEST_F(TileinfoTest, ErosionKeys)
{
    // Leading blanks, a tab between key and value and a carriage return before the line end must
    // not disturb the value.
    ASSERT_EQ(read("erode_depth 0.5\nerode_lower 1\nerode_downhill_scale 3\n  erode_max_slope\t 0.75\r\naddtile\n"), 1);
    EXPECT_FLOAT_EQ(out[0].erosion.depth, 0.5f);
    EXPECT_FLOAT_EQ(out[0].erosion.lower, 1);
    EXPECT_FLOAT_EQ(out[0].erosion.downhill_scale, 3);
    EXPECT_FLOAT_EQ(out[0].erosion.max_slope, 0.75f);
}

TEST_F(TileinfoTest, ErodeLimitsMustDeepen)
{
    // The second limit is dropped because 0.05 is not deeper than 0.1. The third is compared with
    // the last accepted depth, 0.1, and so gets in. The given limits take the place of the two
    // default ones instead of following them.
    ASSERT_EQ(read("erode_limit 0.1 1 2\nerode_limit 0.05 3 4\nerode_limit 0.2 5 6\naddtile\n"), 1);
    EXPECT_TRUE(recent_message("tileinfo warning: erode_limit depth <= prev depth"));
    const ErosionParams &e = out[0].erosion;
    ASSERT_EQ(e.limit_count, 2);
    EXPECT_FLOAT_EQ(e.limit_depth[0], 0.1f);
    EXPECT_FLOAT_EQ(e.limit_depth[1], 0.2f);
    EXPECT_FLOAT_EQ(e.limit_second[1], 6);
}

TEST_F(TileinfoTest, NinthErodeLimitIsRefused)
{
    // Depths 1 to 9 keep deepening, so the count is the sole reason for a refusal.
    std::string text;
    for (int k = 1; k <= 9; k++)
        text += "erode_limit " + std::to_string(k) + " 0 0\n";
    ASSERT_EQ(read(text + "addtile\n"), 1);
    EXPECT_TRUE(recent_message("tileinfo warning: too many erode limits"));
    EXPECT_EQ(out[0].erosion.limit_count, 8);
    EXPECT_FLOAT_EQ(out[0].erosion.limit_depth[7], 8);
}

TEST_F(TileinfoTest, BlocksAndTheirEnd)
{
    // A surface comes into being at addtile, so the name after the last one gives none. Trailing
    // blanks belong to the name, and empty lines are skipped.
    ASSERT_EQ(read("name Hard Pack  \ntexture @hard.png\naddtile\n\n\nname second\naddtile\nname dropped\n"), 2);
    EXPECT_STREQ(out[0].name, "Hard Pack  ");
    EXPECT_STREQ(out[1].name, "second");
    EXPECT_STREQ(out[1].texture_name, ""); // the working surface was reset
    std::string long_name(80, 'x');
    ASSERT_EQ(read("name " + long_name + "\naddtile\n"), 1);
    EXPECT_EQ(strlen(out[0].name), 47u);
}

TEST_F(TileinfoTest, OverlongLinesAreCutNotSplit)
{
    // The name key, the filler and the tail make 5 + 1004 + 14 = 1023 characters. A reader that
    // took the rest as a new line would then meet "and more" and warn of an unknown identifier.
    // The erode_depth inside the line is part of the name, so the depth keeps its default of 1.
    std::string tail = "erode_depth 7 ";
    std::string line = "name " + std::string(1018 - tail.size(), 'n') + tail + "and more";
    ASSERT_EQ(read(line + "\naddtile\n"), 1);
    EXPECT_FLOAT_EQ(out[0].erosion.depth, 1.0f);
    EXPECT_FALSE(recent_message("Unknown identifier"));
}

TEST_F(TileinfoTest, ReadingStopsAfter256Surfaces)
{
    std::string text;
    for (int k = 0; k < 300; k++)
        text += "addtile\n";
    EXPECT_EQ(read(text), 256);
}

TEST_F(TileinfoTest, BinaryJunkGivesNoSurfaces)
{
    std::string junk;
    // 7919 is odd, so each run of 256 steps yields every byte value once, zero bytes and line ends
    // included, and the junk is the same on each run.
    for (int k = 0; k < 4096; k++)
        junk.push_back((char)((k * 7919) & 0xff));
    EXPECT_EQ(read(junk), 0);
}

TEST_F(TileinfoTest, RoostDefaultsAndLimit)
{
    // Four of the five lines are kept. The refused one loads no texture, which is why four loads
    // are counted below.
    ASSERT_EQ(read("roost\nroost splash=1\nroost\nroost\nroost\naddtile\n"), 1);
    EXPECT_TRUE(recent_message("tileinfo warning: too many roost types"));
    const RoostType &r = out[0].roost[0];
    EXPECT_EQ(r.kind, roost_plain);
    EXPECT_EQ(out[0].roost[1].kind, roost_splash);
    EXPECT_FLOAT_EQ(r.count, 10);
    // The default angles are a half and a sixteenth of pi.
    EXPECT_FLOAT_EQ(r.slow_angle, 1.5707964f);
    EXPECT_FLOAT_EQ(r.fast_angle, 0.19634955f);
    EXPECT_FLOAT_EQ(r.fast_speed, 64);
    EXPECT_FLOAT_EQ(r.size, 0.25f);
    EXPECT_FLOAT_EQ(r.randomize, 15);
    EXPECT_EQ(r.color[3], 255);
    EXPECT_EQ(r.fade[3], -2);
    EXPECT_EQ(r.fade[0], 0);
    // Every roost type loads its particle texture, the default one here.
    EXPECT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0], "@roost.png");
}

TEST(RoostLine, QuotedTextureKeepsItsBlank)
{
    std::string name;
    // This test has no fixture to restore the seam, and the lambda refers to a local string, so
    // the seam is reset right after parsing.
    ground_seams.load_texture = [&](const char *n) {
        name = n;
        return 7u;
    };
    RoostType r;
    // Inside quotes a blank does not end the value; outside them a tab separates parameters as a
    // blank does.
    parse_roost("count=3 texture=\"@my roost.png\"\tdig=0.5", &r);
    ground_seams = GroundSeams{};
    EXPECT_EQ(name, "@my roost.png");
    EXPECT_EQ(r.texture, 7u);
    EXPECT_FLOAT_EQ(r.count, 3);
    EXPECT_FLOAT_EQ(r.dig, 0.5f);
}

TEST(RoostLine, FadesAreRatesPerSecond)
{
    // The value is divided by 128 and the fraction dropped: -200 gives -1.56 and so -1, 300 gives
    // 2.34 and so 2. 32768 would give 256 and ends up as 0, as does 1e30.
    struct Case {
        const char *value;
        int fade_a;
    } cases[] = {{"fade_a=-256", -2}, {"fade_a=128", 1},   {"fade_a=-200", -1},
                 {"fade_a=300", 2},   {"fade_a=32768", 0}, {"fade_a=1e30", 0}};
    for (const Case &c : cases) {
        RoostType r;
        parse_roost(c.value, &r);
        EXPECT_EQ(r.fade[3], c.fade_a) << c.value;
    }
}

TEST(RoostLine, ColoursTakeTheLowByte)
{
    RoostType r;
    // 300 - 256 leaves 44, 12.9 loses its fraction, and -1 wraps to 255.
    parse_roost("r=300 g=12.9 b=-1 a=0", &r);
    EXPECT_EQ(r.color[0], 44);
    EXPECT_EQ(r.color[1], 12);
    EXPECT_EQ(r.color[2], 255);
    EXPECT_EQ(r.color[3], 0);
}

TEST(RoostLine, BadNumbersBecomeZero)
{
    forget_messages();
    RoostType r;
    // An unreadable number gives 0 and not the default, so count drops from 10 to 0. Numbers may
    // start with a point or carry an exponent: -.25e1 is -2.5.
    parse_roost("count=lots g=x fade_r=0x10 size=.5 drag=-.25e1 wobble=3 vscale=0x2", &r);
    EXPECT_TRUE(recent_message("tileinfo warning: bad count"));
    EXPECT_TRUE(recent_message("tileinfo warning: bad g"));
    EXPECT_TRUE(recent_message("tileinfo warning: unknown roost parameter 'wobble'"));
    EXPECT_FLOAT_EQ(r.count, 0);
    EXPECT_EQ(r.color[1], 0);
    EXPECT_EQ(r.fade[0], 0); // "0x10" reads as the decimal 0
    EXPECT_FLOAT_EQ(r.size, 0.5f);
    EXPECT_FLOAT_EQ(r.drag, -2.5f);
    EXPECT_FLOAT_EQ(r.vertical_scale, 0);
}

// Builds on the other fixture for its array and texture recorder; the tests of that fixture are
// not run again for this one.
struct TexturelistTest : TileinfoTest {
    int read_list(const std::string &text)
    {
        DataStream *s = open_memory_data(text.data(), text.size());
        int n = read_texturelist(s, out.data());
        close_data(s);
        return n;
    }
};

TEST_F(TexturelistTest, NumbersThenName)
{
    // The numbers are the friction coefficient and the two roll resistance values; a line without
    // them keeps the defaults. A name gains a leading @ unless it has one already. Unlike an empty
    // tileinfo block, a listed texture gets a plain roost.
    ASSERT_EQ(read_list("0.9 4 12 dirt.png\n\n   grass.png\n@sand.png"), 3);
    EXPECT_STREQ(out[0].texture_name, "@dirt.png");
    EXPECT_FLOAT_EQ(out[0].friction[0].coefficient, 0.9f);
    EXPECT_FLOAT_EQ(out[0].friction[0].slip_speed, 1.0f);
    EXPECT_FLOAT_EQ(out[0].roll_resist[0].first, 4);
    EXPECT_FLOAT_EQ(out[0].roll_resist[0].second, 12);
    EXPECT_EQ(out[0].roost[0].kind, roost_plain);
    EXPECT_EQ(out[0].roost[1].kind, roost_none);
    EXPECT_EQ(out[0].erosion.limit_count, 2);
    EXPECT_STREQ(out[1].texture_name, "@grass.png");
    EXPECT_FLOAT_EQ(out[1].friction[0].coefficient, 1.0f);
    EXPECT_FLOAT_EQ(out[1].roll_resist[0].second, 15);
    // The last line has no line end; its name stays whole.
    EXPECT_STREQ(out[2].texture_name, "@sand.png");
}

TEST_F(TexturelistTest, AtMost256Lines)
{
    std::string text;
    for (int k = 0; k < 260; k++)
        text += "t" + std::to_string(k) + ".png\n";
    EXPECT_EQ(read_list(text), 256);
}

} // namespace
