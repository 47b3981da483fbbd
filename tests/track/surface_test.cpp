/*
 * Checks how a surface is chosen from a position and how its curves and transition code are worked
 * out. The curve tests fill a few points over the defaults and compare values between, on and
 * beyond them. The lookup test maps x and z through a tile map to a surface index. The transition
 * tests name a set of surfaces first and then compute all codes in one call, since each code
 * refers to the other names.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "track/surface.h"
#include "track/terrain.h"

namespace
{

SurfaceType with_friction(std::initializer_list<FrictionPoint> points)
{
    SurfaceType s;
    // The defaults must be set first, because the caller's points replace only the leading ones
    // and the rest have to read as unused.
    default_surface(&s);
    int k = 0;
    for (const FrictionPoint &p : points)
        s.friction[k++] = p;
    return s;
}

// A point is a coefficient and then its speed. For -3 the square 9 lies 5/12 of the way from 4 to
// 16, hence 1.2 - 0.2 * 5 / 12.
TEST(FrictionCurve, InterpolatesInTheSquareOfTheSpeed)
{
    SurfaceType s = with_friction({{1.2f, 2}, {1.0f, 4}, {0.8f, 6}});
    struct Case {
        float v, expected;
    } cases[] = {
        {0, 1.2f},
        {1.9f, 1.2f}, // below the first point: its coefficient
        {2, 1.2f},
        {4, 1.0f},                // on the points
        {std::sqrt(10.0f), 1.1f}, // half way between 2^2 and 4^2
        {std::sqrt(26.0f), 0.9f}, // half way between 4^2 and 6^2
        {6, 0.8f},
        {100, 0.8f},                // past the last point
        {-3, 1.2f - 0.2f * 5 / 12}, // only the square counts
    };
    for (const Case &c : cases)
        EXPECT_NEAR(friction_at(s, c.v), c.expected, 1e-5f) << c.v;
}

TEST(FrictionCurve, AllEightPointsInUse)
{
    SurfaceType s;
    default_surface(&s);
    for (int k = 0; k < curve_points; k++)
        s.friction[k] = {(float)k, (float)(k + 1)};
    // With every point in use no unused one marks the end, so the search must stop at the array
    // bound.
    EXPECT_FLOAT_EQ(friction_at(s, 100), 7.0f);
    EXPECT_FLOAT_EQ(friction_at(s, 8), 7.0f);
    EXPECT_NEAR(friction_at(s, std::sqrt(56.5f)), 6.5f, 1e-5f);
}

TEST(RollResistanceCurve, InterpolatesLinearlyInTheSpeed)
{
    SurfaceType s;
    default_surface(&s);
    s.roll_resist[0] = {2, 10, 1};
    s.roll_resist[1] = {4, 30, 3};
    // The third number of each point is the speed. Speed 2 is half way between 1 and 3, giving 3
    // and 20.
    RollResistance r = roll_resist_at(s, 2);
    EXPECT_FLOAT_EQ(r.first, 3);
    EXPECT_FLOAT_EQ(r.second, 20);
    r = roll_resist_at(s, 0.5f);
    EXPECT_FLOAT_EQ(r.first, 2);
    r = roll_resist_at(s, 9);
    EXPECT_FLOAT_EQ(r.second, 30);
}

TEST(SurfaceLookup, TilesCoverTwoCellsAndClampAtTheBorder)
{
    Terrain t{};
    init_terrain(&t, 2, 0.5f); // 4x4 tiles of 1 ft
    SurfaceType surfaces[16];
    t.surfaces = surfaces;
    t.surface_count = 16;
    uint8_t map[16];
    // Each tile holds its own number, so the index shows row and column: (2.5, 99) is column 2 and
    // clamped row 3, 3 * 4 + 2 = 14.
    for (int k = 0; k < 16; k++)
        map[k] = (uint8_t)k;
    t.tile_map = map;
    t.tiles_per_side = 4;
    struct Case {
        float x, z;
        int index;
    } cases[] = {
        {0.5f, 0.5f, 0}, {1.5f, 0.2f, 1}, {0.2f, 1.5f, 4}, {3.9f, 3.9f, 15}, {-7, -7, 0},
        {-1, 2.5f, 8},   {10, 0.1f, 3},   {2.5f, 99, 14},  {NAN, NAN, 0},    {1.0f, 1.0f, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(surface_index_at(t, c.x, c.z), c.index) << c.x << "," << c.z;
    EXPECT_EQ(&surface_at(t, 3.5f, 0), &surfaces[3]);
    // These arrays are on the stack and must be detached before the terrain frees what it owns.
    t.surfaces = nullptr;
    t.tile_map = nullptr;
    free_terrain_arrays(&t);
}

struct TransitionTest : ::testing::Test {
    SurfaceType s[8];
    int count = 0;
    void add(const char *texture)
    {
        default_surface(&s[count]);
        strcpy(s[count].texture_name, texture);
        count++;
    }
};

TEST_F(TransitionTest, CodesFromTheTextureNames)
{
    add("@sand.png");               // 0
    add("@dirt.png");               // 1
    add("@dirt-sand-0110.png");     // 2: dirt to sand, corners 4 and 2 show sand
    add("@textures/dirt-alt2.png"); // 3: another picture of dirt
    add("@dirt-grass-0110.png");    // 4: no surface is grass
    add("@gravel.png");             // 5
    add("@sand-dirt-01x0.png");     // 6: not a corner mask
    add("@dirt.ppm");               // 7: same stem as 1
    compute_transition_codes(s, count);
    EXPECT_EQ(s[0].transition, 0);
    EXPECT_EQ(s[1].transition, (1 << 16) + (1 << 8));
    // A code packs the first surface, the second surface and the corner mask: 0110 is 6, so this
    // is 65536 + 0 + 6.
    EXPECT_EQ(s[2].transition, (1 << 16) + (0 << 8) + 6);
    EXPECT_EQ(s[3].transition, (1 << 16) + (1 << 8));
    EXPECT_EQ(s[4].transition, -256);
    EXPECT_EQ(s[5].transition, (5 << 16) + (5 << 8));
    EXPECT_EQ(s[6].transition, -256);
    EXPECT_EQ(s[7].transition, (1 << 16) + (1 << 8));
}

TEST_F(TransitionTest, UnknownStemsKeepTheirOwnNumber)
{
    add("@a.png");
    add("@nomatch-sand-0001.png");
    add("");
    compute_transition_codes(s, count);
    // Neither stem before the mask matches an earlier surface by its first name, so the entry
    // counts as a plain surface and not as -256.
    EXPECT_EQ(s[1].transition, (1 << 16) + (1 << 8));
    EXPECT_EQ(s[2].transition, (2 << 16) + (2 << 8));
}

} // namespace
