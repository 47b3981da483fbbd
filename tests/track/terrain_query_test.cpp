/*
 * Checks height, normal, change marking and shading queries on a small terrain of square cells,
 * each split into two triangles. Hand-worked cases fix the diagonal, the border and the scale of
 * the normals, and a slow reference then has to agree with the fast queries at many points. The
 * editing tests rely on set_height marking a vertex and its neighbours, and on reshade_changed
 * using up those marks. Each test gets a fresh flat field, so any slope comes from the test
 * itself.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "track/lighting.h"
#include "track/terrain.h"

namespace
{

struct FieldTest : ::testing::Test {
    Terrain t{};
    void SetUp() override { init_terrain(&t, 1, 2.0f); } // 5x5 vertices, spacing 2
    void TearDown() override { free_terrain_arrays(&t); }
    void put(int col, int row, float h) { t.heights[row * t.side + col] = h; }
};

TEST_F(FieldTest, SizesFollowTheExponent)
{
    EXPECT_EQ(t.side, 5);
    EXPECT_FLOAT_EQ(t.world_size, 8.0f);
    EXPECT_FLOAT_EQ(t.tile_size, 4.0f);
    // The 4x4 cells give two triangles each, 32 in all.
    EXPECT_EQ(triangle_count(t), 8 * 4);
}

TEST_F(FieldTest, HeightAtAVertexIsTheSample)
{
    // The pattern has no symmetry between rows and columns, so swapped indices would show: vertex
    // 1 gets 7 and vertex 5 gets 2.
    for (int k = 0; k < t.side * t.side; k++)
        t.heights[k] = (float)(k * 7 % 11);
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++)
            EXPECT_FLOAT_EQ(terrain_height(t, col * 2.0f, row * 2.0f), vertex_height(t, col, row)) << col << "," << row;
}

// One raised corner at (i+1, j+1): cells of equal parity are split through that
// corner, so the centre is half way up; the others are split the other way and
// the centre stays on the ground.
TEST_F(FieldTest, ParityPicksTheDiagonal)
{
    struct Case {
        int i, j;
        float centre;
    } cases[] = {{0, 0, 0.5f}, {1, 0, 0.0f}, {0, 1, 0.0f}, {1, 1, 0.5f}};
    for (const Case &c : cases) {
        // A corner raised for one case also belongs to neighbouring cells, so it has to be lowered
        // before the next.
        for (int k = 0; k < t.side * t.side; k++)
            t.heights[k] = 0;
        put(c.i + 1, c.j + 1, 1.0f);
        float x = (c.i + 0.5f) * 2.0f, z = (c.j + 0.5f) * 2.0f;
        EXPECT_FLOAT_EQ(terrain_height(t, x, z), c.centre) << c.i << "," << c.j;
    }
}

TEST_F(FieldTest, InterpolatesInsideEachTriangle)
{
    put(0, 0, 0);
    put(1, 0, 2);
    put(0, 1, 4);
    // All four corners lie on one plane, so both triangles must give the same formula. The
    // fractions cover both sides of the diagonal.
    put(1, 1, 6); // a plane: h = x + 2z over cell (0,0)
    for (float fx : {0.1f, 0.4f, 0.9f})
        for (float fz : {0.2f, 0.5f, 0.8f})
            EXPECT_NEAR(terrain_height(t, fx * 2, fz * 2), 2 * fx + 4 * fz, 1e-5f);
}

TEST_F(FieldTest, OutsideTheFieldReadsTheBorder)
{
    for (int k = 0; k < t.side * t.side; k++)
        t.heights[k] = (float)k;
    EXPECT_FLOAT_EQ(terrain_height(t, -5.0f, 0.0f), vertex_height(t, 0, 0));
    EXPECT_FLOAT_EQ(terrain_height(t, -1e30f, 4.0f), vertex_height(t, 0, 2));
    EXPECT_FLOAT_EQ(terrain_height(t, 100.0f, 100.0f), vertex_height(t, 4, 4));
    EXPECT_FLOAT_EQ(terrain_height(t, 4.0f, 1e9f), vertex_height(t, 2, 4));
    // Only x is clamped, to column 0. At z = 3 the point is still half way between rows 1 and 2,
    // so the result is (5 + 10) / 2 = 7.5.
    EXPECT_FLOAT_EQ(terrain_height(t, -3.0f, 3.0f), (vertex_height(t, 0, 1) + vertex_height(t, 0, 2)) / 2);
    // NaN and infinities have no meaningful height, but they must still lead to a vertex inside
    // the array.
    EXPECT_TRUE(std::isfinite(terrain_height(t, NAN, NAN)));
    EXPECT_TRUE(std::isfinite(terrain_height(t, INFINITY, -INFINITY)));
}

TEST_F(FieldTest, TriangleNormalPointsUpAndIsNotNormalised)
{
    put(1, 0, 2); // slope in cell (0,0)'s first half: the triangle (1,0),(0,0),(1,1)
    TerrainVector n = triangle_normal(t, 1.5f, 0.2f);
    // A normal pointing up makes -n.x / n.y and -n.z / n.y the ground slopes, which the next test
    // depends on.
    EXPECT_GE(n.y, 0);
    // Edges of length 2 in x and z: |n| scales with the spacing squared.
    EXPECT_FLOAT_EQ(n.y, 4.0f);
    EXPECT_FLOAT_EQ(n.x, -4.0f); // rises 1 per foot towards +x
    EXPECT_FLOAT_EQ(n.z, 4.0f);  // falls 1 per foot towards +z
    TerrainVector flat = triangle_normal(t, 6.0f, 6.0f);
    EXPECT_FLOAT_EQ(flat.x, 0);
    EXPECT_FLOAT_EQ(flat.z, 0);
    EXPECT_FLOAT_EQ(flat.y, 4.0f);
}

TEST_F(FieldTest, TriangleNormalMatchesTheHeightSlope)
{
    for (int k = 0; k < t.side * t.side; k++)
        t.heights[k] = (float)((k * 5) % 7) * 0.5f;
    for (float x = 0.13f; x < 8; x += 0.71f)
        for (float z = 0.07f; z < 8; z += 0.67f) {
            TerrainVector n = triangle_normal(t, x, z);
            float e = 1e-3f;
            // Inside one triangle the height is linear, so a central difference gives its slope
            // apart from rounding.
            float dx = (terrain_height(t, x + e, z) - terrain_height(t, x - e, z)) / (2 * e);
            float dz = (terrain_height(t, x, z + e) - terrain_height(t, x, z - e)) / (2 * e);
            // Skip points right at a triangle edge where the slope jumps.
            if (std::fabs(terrain_height(t, x + e, z) + terrain_height(t, x - e, z) - 2 * terrain_height(t, x, z)) >
                1e-4f)
                continue;
            EXPECT_NEAR(-n.x / n.y, dx, 2e-2f) << x << "," << z;
            EXPECT_NEAR(-n.z / n.y, dz, 2e-2f) << x << "," << z;
        }
}

// The rule written out plainly, clamping every vertex index, to hold the
// branch-free query to.
struct Reference {
    // The terrain is held by reference, so the reference sees the current heights and must not
    // outlive the field.
    const Terrain &t;
    float h(int c, int r) const
    {
        c = c < 0 ? 0 : (c > t.side - 1 ? t.side - 1 : c);
        r = r < 0 ? 0 : (r > t.side - 1 ? t.side - 1 : r);
        return t.heights[r * t.side + c];
    }
    // Corners P0, P1, P2 as (col, row) and the fractions in the triangle's frame.
    void corners(float x, float z, int c[3], int r[3], float *fu, float *fv) const
    {
        float u = x / t.spacing, v = z / t.spacing;
        // Floor is needed because a cast rounds towards zero and would put -0.5 into cell 0
        // instead of cell -1.
        int i = (int)std::floor(u), j = (int)std::floor(v);
        *fu = u - i;
        *fv = v - j;
        int a = i, b = i + 1;
        // P0 is the right-angled corner in column a. In cells of equal parity that is column i +
        // 1, so the fraction along x is measured backwards from there. For x = 1.5, z = 0.2 and
        // spacing 2, u = 0.75 becomes fu = 0.25, and the triangle is (1,0), (0,0), (1,1).
        if ((i & 1) == (j & 1)) {
            a = i + 1;
            b = i;
            *fu = 1 - *fu;
        }
        if (*fu + *fv <= 1) {
            c[0] = a, r[0] = j, c[1] = b, r[1] = j, c[2] = a, r[2] = j + 1;
        } else {
            // Past the diagonal the opposite corner becomes P0 and both fractions are mirrored, so
            // the same interpolation serves both halves.
            c[0] = b, r[0] = j + 1, c[1] = a, r[1] = j + 1, c[2] = b, r[2] = j;
            *fu = 1 - *fu;
            *fv = 1 - *fv;
        }
    }
    float height(float x, float z) const
    {
        int c[3], r[3];
        float fu, fv;
        corners(x, z, c, r, &fu, &fv);
        float h0 = h(c[0], r[0]);
        return h0 + (h(c[1], r[1]) - h0) * fu + (h(c[2], r[2]) - h0) * fv;
    }
    TerrainVector normal(float x, float z) const
    {
        int c[3], r[3];
        float fu, fv;
        corners(x, z, c, r, &fu, &fv);
        float l = t.spacing, h0 = h(c[0], r[0]);
        // The horizontal parts use the unclamped columns and rows. Outside the field only the
        // heights are clamped, so the edges keep their length and n.y does not become zero.
        float e1[3] = {(c[1] - c[0]) * l, h(c[1], r[1]) - h0, (r[1] - r[0]) * l};
        float e2[3] = {(c[2] - c[0]) * l, h(c[2], r[2]) - h0, (r[2] - r[0]) * l};
        TerrainVector n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The order of the corners turns the other way in cells of the other parity, so the sign
        // has to be evened out.
        if (n.y < 0)
            n = {-n.x, -n.y, -n.z};
        return n;
    }
};

TEST_F(FieldTest, QueriesAgreeWithThePlainRule)
{
    // The fixed seed makes a failure repeatable. Places from -4 to 12 reach 4 ft beyond the 8 ft
    // field on each side.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> height(-5, 5), place(-4, 12);
    for (int k = 0; k < t.side * t.side; k++)
        t.heights[k] = height(rng);
    Reference ref{t};
    for (int n = 0; n < 20000; n++) {
        float x = place(rng), z = place(rng);
        ASSERT_NEAR(terrain_height(t, x, z), ref.height(x, z), 1e-4f) << x << "," << z;
        TerrainVector a = triangle_normal(t, x, z), b = ref.normal(x, z);
        ASSERT_NEAR(a.x, b.x, 1e-3f) << x << "," << z;
        ASSERT_NEAR(a.y, b.y, 1e-3f) << x << "," << z;
        ASSERT_NEAR(a.z, b.z, 1e-3f) << x << "," << z;
    }
    // Vertices, edges and diagonals exactly, inside and out.
    for (float x = -3; x <= 11; x += 0.5f)
        for (float z = -3; z <= 11; z += 0.5f) {
            // Only heights are compared here: on a shared edge both triangles give the same
            // height, but their normals may differ.
            ASSERT_NEAR(terrain_height(t, x, z), ref.height(x, z), 1e-4f) << x << "," << z;
            ASSERT_NEAR(terrain_height(t, x, x), ref.height(x, x), 1e-4f) << x;
        }
}

TEST_F(FieldTest, VertexNormalOfATiltedPlane)
{
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++)
            put(col, row, col * 2.0f); // slope 1 along x
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++) {
            // Border vertices must show the full slope too. Repeating the edge height for a
            // missing neighbour would flatten them.
            TerrainVector n = vertex_normal(t, col, row);
            EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-5f);
            EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-5f);
            EXPECT_NEAR(n.z, 0, 1e-5f);
        }
}

TEST_F(FieldTest, VertexNormalFollowsHeightChanges)
{
    EXPECT_NEAR(vertex_normal(t, 2, 2).y, 1.0f, 1e-6f);
    // The raised vertex is a neighbour of the one queried, so the normal must be worked out from
    // the current heights.
    set_height(t, 3, 2, 2.0f);
    TerrainVector n = vertex_normal(t, 2, 2);
    EXPECT_LT(n.x, -0.1f); // the ground now rises towards +x
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
}

TEST_F(FieldTest, SetHeightMarksItsNeighbourhood)
{
    set_height(t, 0, 0, 3.0f);
    EXPECT_EQ(t.change_flags, 7);
    EXPECT_FLOAT_EQ(t.max_height, 3.0f);
    set_height(t, 4, 4, -2.0f);
    EXPECT_FLOAT_EQ(t.min_height, -2.0f);
    EXPECT_FLOAT_EQ(vertex_height(t, 0, 0), 3.0f);
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++) {
            // The neighbours are marked because their normals depend on the changed height. At a
            // corner the 3x3 block is cut to 2x2, and the marks of both calls add up.
            bool near_first = col <= 1 && row <= 1;
            bool near_second = col >= 3 && row >= 3;
            EXPECT_EQ(bit_test(t.vertex_changed, row * t.side + col), near_first || near_second) << col << "," << row;
        }
}

TEST_F(FieldTest, SetHeightOutsideOrLockedChangesNothing)
{
    set_height(t, -1, 0, 5);
    // Row 5 would be index 25, just past the 25 heights, and column -1 would be index -1, so both
    // must be refused before any access.
    set_height(t, 0, 5, 5);
    set_height(t, 5, 5, 5);
    // While the lock is set, even a vertex inside the field keeps its height and gets no marks.
    t.change_lock = 1;
    set_height(t, 2, 2, 5);
    EXPECT_EQ(t.change_flags, 0);
    EXPECT_FLOAT_EQ(t.max_height, 0);
    for (int k = 0; k < t.side * t.side; k++) {
        EXPECT_EQ(t.heights[k], 0);
        EXPECT_FALSE(bit_test(t.vertex_changed, k));
    }
}

TEST_F(FieldTest, NormalChangeBitsOnlyWhenEnabled)
{
    // This first change happens with no normal array allocated, so marking has to cope with null.
    set_height(t, 2, 2, 1);
    EXPECT_EQ(t.normal_changed, nullptr);
    enable_normal_changes(&t);
    set_height(t, 2, 2, 2);
    EXPECT_TRUE(bit_test(t.normal_changed, 2 * t.side + 2));
    EXPECT_FALSE(bit_test(t.normal_changed, 0));
}

TEST_F(FieldTest, ShadingFromTheLightingAtHalfIntensity)
{
    // The lighting is global, so it is put back at the end. Failed EXPECT checks do not return, so
    // the restore is reached.
    Lighting saved = lighting;
    lighting.sun_direction[0] = 0;
    lighting.sun_direction[1] = 1;
    lighting.sun_direction[2] = 0;
    for (int c = 0; c < 3; c++) {
        lighting.sun_color[c] = 0.5f;
        lighting.ambient[c] = 0.25f;
    }
    lighting.sun_color[2] = 2.0f; // saturates
    uint8_t rgb[3];
    vertex_shading(t, 2, 2, rgb);
    EXPECT_EQ(rgb[0], 96); // (0.5 + 0.25) * 0.5 * 255 = 95.6
    // (2 + 0.25) * 0.5 * 255 is about 287, which must be held at 255 and not wrap around in a
    // byte.
    EXPECT_EQ(rgb[2], 255);
    // A shadow value of 255 removes the sun's share completely.
    t.shadows[2 * t.side + 2] = 255;
    vertex_shading(t, 2, 2, rgb);
    EXPECT_EQ(rgb[0], 32);          // ambient only: 31.9
    lighting.sun_direction[1] = -1; // sun below the ground: no diffuse
    t.shadows[2 * t.side + 2] = 0;
    vertex_shading(t, 2, 2, rgb);
    EXPECT_EQ(rgb[1], 32);
    lighting = saved;
}

TEST_F(FieldTest, ReshadeClearsTheMarks)
{
    set_height(t, 2, 2, 1);
    reshade_changed(t);
    for (int k = 0; k < t.side * t.side; k++)
        EXPECT_FALSE(bit_test(t.vertex_changed, k));
    uint8_t expected[3];
    vertex_shading(t, 1, 2, expected);
    // Shading takes three bytes per vertex, so vertex (1, 2) starts at 3 * 11 = 33. It is a
    // neighbour of the raised one, which shows that reshading covers all marked vertices.
    EXPECT_EQ(t.shading[3 * (2 * t.side + 1)], expected[0]);
}

} // namespace
