// What erosion events do to the ground: the rut's depth and shape, the dirt
// piled behind, the surface limits, the change lock, the strength, the marks
// for the renderer and the collision, and the hold near the local rider.
#include <cmath>

#include "erosion_fixture.h"
#include "track/lighting.h"

namespace
{
constexpr float strength = 1.0f;
constexpr float w = strength / 2048;

ErosionEvent event_at(float x, float z, float vx = 1, float vz = 0, int weight = 15)
{
    return ErosionEvent{x, z, vx, vz, weight};
}

TEST_F(FlatField, AnEventDigsARutOfTheSmoothFalloffWithTheCoreDeeper)
{
    dirt().displacement = 20; // the dirt lands well clear of the rut
    apply_erosion_event(t, event_at(96, 64), strength);
    const ErosionParams &p = dirt();
    struct Case {
        int col, row;
        float outer_u, inner_u;
    };
    const Case cases[] = {
        {96, 64, 0, 0},  {97, 64, 0.25f, 0.5f}, {98, 64, 0.5f, 1}, {96, 66, 0.5f, 1}, {99, 65, std::sqrt(10.0f) / 4, 2},
        {100, 64, 1, 2}, {93, 64, 0.75f, 1.5f},
    };
    for (const Case &c : cases) {
        float want = -(falloff(c.outer_u) * w * p.depth * 15 + falloff(c.inner_u) * w * p.inner_depth);
        EXPECT_NEAR(h(c.col, c.row), want, 1e-7) << c.col << "," << c.row;
    }
    EXPECT_LT(h(96, 64), h(97, 64));
    EXPECT_FLOAT_EQ(h(101, 64), 0);
    // Behind the wheel (against the push, -x) the dirt is piled up.
    EXPECT_GT(h(76, 64), 0);
    EXPECT_NEAR(total_change(), 0, 1e-6) << "what is dug is piled up elsewhere";
}

TEST_F(FlatField, TheDirtDugIsPiledBehindEvenWhenTheyOverlap)
{
    apply_erosion_event(t, event_at(96, 64, 0, 1), 8);
    EXPECT_LT(h(96, 64), 0);
    EXPECT_GT(h(96, 61), h(96, 67)) << "piled towards -z, against the push";
    EXPECT_NEAR(total_change(), 0, 1e-5);
}

TEST_F(FlatField, NothingChangesWhereTheGroundMayNotChange)
{
    struct Case {
        const char *what;
        float x;
        float strength;
        int lock;
    };
    const Case cases[] = {
        {"hard pack", 32, 100, 0},
        {"strength 0", 96, 0, 0},
        {"change lock", 96, 100, 1},
    };
    for (const Case &c : cases) {
        t.change_lock = c.lock;
        t.change_flags = 0;
        apply_erosion_event(t, event_at(c.x, 64), c.strength);
        EXPECT_EQ(changed_vertices(), 0) << c.what;
        EXPECT_EQ(t.change_flags, 0) << c.what;
    }
}

TEST_F(FlatField, RepeatedPassesDeepenUpToTheLastLimit)
{
    dirt().displacement = 20;
    float previous = 0;
    for (int pass = 0; pass < 10; pass++) {
        apply_erosion_event(t, event_at(96, 64), 100);
        EXPECT_LT(h(96, 64), previous) << "pass " << pass;
        previous = h(96, 64);
    }
    for (int pass = 0; pass < 40; pass++)
        apply_erosion_event(t, event_at(96, 64), 100);
    // Limits (0, 1, 1) and (1, 0, 0): the dig fades out one foot down.
    EXPECT_NEAR(h(96, 64), -1, 1e-3);
    EXPECT_GE(h(96, 64), -1 - 1e-5);
}

TEST_F(FlatField, BeyondTheLastLimitItsValuesHold)
{
    ErosionParams &p = dirt();
    p.displacement = 20;
    p.limit_count = 3;
    float depth[] = {0.5f, 1, 2}, first[] = {1, 0.25f, 0.25f}, second[] = {0, 0, 0};
    for (int i = 0; i < 3; i++)
        p.limit_depth[i] = depth[i], p.limit_first[i] = first[i], p.limit_second[i] = second[i];
    // Below the first limit's depth: the first limit's values.
    apply_erosion_event(t, event_at(96, 64), 1);
    EXPECT_NEAR(h(96, 64), -w * 15, 1e-7);
    // Past the last: the last one's.
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++)
            t.heights[row * t.side + col] = -3;
    apply_erosion_event(t, event_at(96, 64), 1);
    EXPECT_NEAR(h(96, 64), -3 - 0.25f * w * 15, 1e-6);
}

TEST_F(FlatField, ASlopeSteeperThanTheLimitsIsLeftAlone)
{
    set_all_heights([](int col, int) { return 0.6f * col; });
    struct Case {
        float vx, vz;
        bool digs;
    };
    // Displacement 2: the dirt would go 1.2 ft down (or up) the slope, past
    // the limits of +-0.5 per foot; across the slope it stays level.
    const Case cases[] = {{1, 0, false}, {-1, 0, false}, {0, 1, true}};
    for (const Case &c : cases) {
        std::memcpy(t.heights, t.loaded_heights, sizeof(float) * t.side * t.side);
        apply_erosion_event(t, event_at(96, 64, c.vx, c.vz), 10);
        EXPECT_EQ(changed_vertices() > 0, c.digs) << c.vx << "," << c.vz;
    }
}

TEST_F(FlatField, ChangedVerticesAreMarkedForReshadingAndNormalsRefreshed)
{
    lighting.sun_direction[0] = 0, lighting.sun_direction[1] = 1, lighting.sun_direction[2] = 0;
    for (int c = 0; c < 3; c++)
        lighting.sun_color[c] = 1, lighting.ambient[c] = 0;
    reshade_changed(t);
    for (int i = 0; i < bit_words(t.side * t.side); i++)
        t.vertex_changed[i] = 0;
    for (int i = 0; i < bit_words(triangle_count(t)); i++)
        t.stale_normals[i] = 0;
    uint8_t flat[3];
    vertex_shading(t, 98, 64, flat);

    apply_erosion_event(t, event_at(96, 64, 0, 1), 100);
    EXPECT_EQ(t.change_flags, 7);
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++)
            if (h(col, row) != 0) {
                ASSERT_TRUE(bit_test(t.vertex_changed, row * t.side + col)) << col << "," << row;
                ASSERT_TRUE(bit_test(t.stale_normals, (2 * t.side - 2) * row + 2 * col)) << col << "," << row;
            }
    EXPECT_FALSE(bit_test(t.vertex_changed, 64 * t.side + 20)) << "far away nothing is marked";

    // The collision sees the rut, the shading follows its walls.
    EXPECT_LT(terrain_height(t, 96, 64), 0);
    TerrainVector n = vertex_normal(t, 98, 64);
    EXPECT_LT(n.y, 0.999f);
    EXPECT_LT(n.x, 0) << "the wall east of the rut faces west, into it";
    reshade_changed(t);
    EXPECT_FALSE(bit_test(t.vertex_changed, 64 * t.side + 98));
    uint8_t walled[3];
    vertex_shading(t, 98, 64, walled);
    EXPECT_EQ(t.shading[(64 * t.side + 98) * 3], walled[0]);
    EXPECT_LT(walled[0], flat[0]) << "a tilted wall under a high sun is darker";
}

TEST_F(FlatField, EventsNearTheRiderWaitUntilHeMovesOnOrTheHoldRunsOut)
{
    push_erosion_event(event_at(96, 64));
    float rider[2] = {99, 66};
    apply_erosion(t, rider, 10, 1000);
    EXPECT_EQ(erosion_queue.count, 1);
    EXPECT_EQ(erosion_queue.hold_tick, 1000 + erosion_hold_ticks);
    apply_erosion(t, rider, 10, 1000 + erosion_hold_ticks - 1);
    EXPECT_EQ(erosion_queue.count, 1);
    EXPECT_EQ(changed_vertices(), 0);
    apply_erosion(t, rider, 10, 1000 + erosion_hold_ticks);
    EXPECT_EQ(erosion_queue.count, 0);
    EXPECT_GT(changed_vertices(), 0);
    EXPECT_EQ(erosion_queue.hold_tick, erosion_no_hold);

    // Once he is ten feet away it goes at once.
    push_erosion_event(event_at(96, 64));
    float away[2] = {106, 64};
    apply_erosion(t, away, 10, 2000);
    EXPECT_EQ(erosion_queue.count, 0);
}

TEST_F(FlatField, TheQueueDrainsInSlicesOfACountOver64Plus32)
{
    for (int i = 0; i < 6400; i++)
        push_erosion_event(event_at(96, 64, 0, 0, 0)); // weight 0: the outer rut is nil
    apply_erosion(t, nullptr, 1, 0);
    EXPECT_EQ(erosion_queue.count, 6400 - (6400 / 64 + 32));
    apply_erosion(t, nullptr, 1, 1);
    int left = 6400 - 132;
    EXPECT_EQ(erosion_queue.count, left - (left / 64 + 32));
}
} // namespace
