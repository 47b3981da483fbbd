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
        if (!done)
            ASSERT_EQ(distances(), before) << "frame " << frames << ": the old distances stay in use";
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
