// A small flat field (129 x 129 vertices, one foot apart) with two surfaces:
// dirt with the default erosion and hard pack that does not give way. The
// left half of the field (x < 64) is hard pack.
#pragma once

#include <cstring>
#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/messages.h"
#include "sim/erosion.h"
#include "track/surface.h"
#include "track/terrain.h"

class FlatField : public ::testing::Test
{
  protected:
    Terrain t{};

    void SetUp() override
    {
        init_terrain(&t, 6, 1.0f);
        t.surface_count = 2;
        t.surfaces = static_cast<SurfaceType *>(allocate_or_die(2 * sizeof(SurfaceType)));
        for (int i = 0; i < 2; i++) {
            default_surface(&t.surfaces[i]);
            default_erode_limits(&t.surfaces[i].erosion);
        }
        ErosionParams &hard = t.surfaces[1].erosion;
        hard.depth = 0;
        hard.inner_depth = 0;
        t.tiles_per_side = 1 << t.size_exponent;
        int tiles = t.tiles_per_side * t.tiles_per_side;
        t.tile_map = static_cast<uint8_t *>(allocate_or_die(tiles));
        for (int i = 0; i < tiles; i++)
            t.tile_map[i] = (i % t.tiles_per_side) < t.tiles_per_side / 2 ? 1 : 0;
        clear_erosion_queue();
        erosion_seams = {};
        clear_messages();
    }
    void TearDown() override
    {
        free_terrain_arrays(&t);
        clear_erosion_queue();
        erosion_seams = {};
    }

    ErosionParams &dirt() { return t.surfaces[0].erosion; }
    float h(int col, int row) const { return vertex_height(t, col, row); }
    // Sum of every vertex's change from the ground as loaded.
    double total_change() const
    {
        double sum = 0;
        for (int i = 0; i < t.side * t.side; i++)
            sum += t.heights[i] - t.loaded_heights[i];
        return sum;
    }
    int changed_vertices() const
    {
        int n = 0;
        for (int i = 0; i < t.side * t.side; i++)
            n += t.heights[i] != t.loaded_heights[i];
        return n;
    }
    void set_all_heights(float (*f)(int col, int row))
    {
        for (int row = 0; row < t.side; row++)
            for (int col = 0; col < t.side; col++)
                t.heights[row * t.side + col] = t.loaded_heights[row * t.side + col] = f(col, row);
    }
};

// The smooth falloff of a dig at u = distance / radius.
inline float falloff(float u)
{
    return u <= 1 ? 2 * u * u * u - 3 * u * u + 1 : 0;
}
