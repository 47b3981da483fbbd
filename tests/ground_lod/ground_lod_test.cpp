// The ground's level of detail without a window: node errors on flat and
// raised ground, and the rebuild after a change spread over frames by its
// work budget, which ends with the same split distances as a full rebuild.
#include <gtest/gtest.h>
#include <vector>

#include "core/settings.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{

class GroundLod : public ::testing::Test
{
  protected:
    Terrain t{};
    void SetUp() override
    {
        settings = Settings{};
        init_terrain(&t, 6, 2.0f); // 65 x 65 vertices, 128 ft square, flat
        ASSERT_TRUE(setup_terrain_render(t));
    }
    void TearDown() override
    {
        free_terrain_render(t);
        free_terrain_arrays(&t);
    }
    std::vector<float> distances() const
    {
        return std::vector<float>(t.render->split_sq, t.render->split_sq + t.render->node_total);
    }
    void raise(int col, int row, float h) { t.heights[row * t.side + col] = h; }
};

} // namespace

TEST_F(GroundLod, FlatGroundHasNoError)
{
    for (int level = 0; level < t.render->levels; level++)
        for (int y = 0; y < (1 << level); y++)
            for (int x = 0; x < (1 << level); x++)
                EXPECT_EQ(node_error(t, level, x, y), 0) << level << " " << x << " " << y;
}

TEST_F(GroundLod, RaisedVertexSplitsNearbyOnlyOnceTheBudgetedRebuildIsDone)
{
    std::vector<float> before = distances();
    raise(21, 37, 6);
    start_lod_rebuild(t);
    int frames = 0;
    bool done = false;
    while (!done && frames < 100000) {
        done = step_lod_rebuild(t, lod_rebuild_budget);
        frames++;
        if (!done) {
            ASSERT_EQ(distances(), before) << "frame " << frames << ": the old distances stay in use";
        }
    }
    ASSERT_TRUE(done);
    EXPECT_GT(frames, 3) << "the work is spread over frames";
    std::vector<float> budgeted = distances();
    // A node holding the vertex (not at its centre) now splits from farther
    // away; the finest nodes are the field itself and have no error.
    int level = t.render->levels - 3, cells = (t.side - 1) >> level;
    int i = node_index(level, 21 / cells, 37 / cells);
    EXPECT_GT(budgeted[i], before[i]);
    // A far corner is as it was.
    EXPECT_EQ(budgeted[node_index(level, 7, 0)], before[node_index(level, 7, 0)]);
    rebuild_node_errors(t);
    EXPECT_EQ(distances(), budgeted);
    EXPECT_FALSE(step_lod_rebuild(t, lod_rebuild_budget)) << "nothing running";
}

TEST(LowDetailLayout, BlocksPerSideAndSizesForEveryFieldSize)
{
    struct Case {
        int side, per_side;
        std::vector<int> sizes;
    } cases[] = {
        {65, 0, {}},
        {129, 1, {256}},
        {257, 1, {512}},
        {513, 2, {512, 256}},
        {1025, 3, {512, 512, 512}},
        {2049, 6, {512, 512, 512, 512, 512, 256}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        ASSERT_EQ(low_detail_blocks_per_side(c.side), c.per_side);
        for (int b = 0; b < c.per_side; b++)
            EXPECT_EQ(low_detail_size(c.side, b), c.sizes[b]) << b;
        EXPECT_EQ(low_detail_start(1), 320);
    }
}

// Every ground texture's square (block textures of 128 vertices, ring tiles
// of 2^(l+1) vertices, aligned to their size) reads from one block.
TEST(LowDetailLayout, EveryPaintedSquareLiesInsideOneBlock)
{
    for (int m = 6; m <= terrain_max_exponent; m++) {
        int side = (1 << (m + 1)) + 1;
        for (int span = 2; span <= 128; span *= 2)
            for (int first = 0; first + span < side; first += span) {
                int b = low_detail_block_for(side, first, first + span);
                ASSERT_GE(b, 0) << side << " " << first << " " << span;
                EXPECT_LE(low_detail_start(b), first);
                EXPECT_GE(low_detail_start(b) + low_detail_size(side, b) - 1, first + span);
            }
    }
    EXPECT_EQ(low_detail_block_for(65, 0, 64), -1) << "a field too small for any block";
}
