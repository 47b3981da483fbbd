// The ground of the current track: a square height field split into triangles
// in a checkerboard pattern, with its baked shading, shadows, surfaces, tile
// map and the change marks that the renderer, the shading and the editor read.
//
// Vertex (col, row) stands at world (col * L, height, row * L): columns run
// along x, rows along z, y is up. Cell (i, j) is split along the diagonal from
// (i, j) to (i + 1, j + 1) when i and j have the same parity, else along the
// other one, so every vertex of equal parity is shared by 8 triangles and the
// others by 4. Stored demos and learned lines depend on this exact split.
//
// Lifetime: the track. Everything here is allocated by load_ground and freed
// together by free_ground.
#pragma once

#include <cstdint>

#include "track/surface.h"

struct GroundRender; // the terrain renderer's own data

// Change flag bits: every height change sets all three.
inline constexpr int terrain_changed_since_load = 1;
inline constexpr int terrain_changed_since_save = 2;
inline constexpr int terrain_changed_since_snapshot = 4;

// Larger fields would not fit the memory of the machines we run on; headers
// asking for more are refused.
inline constexpr int terrain_max_exponent = 10;

struct Terrain {
    int size_exponent; // M
    int side;          // N = 2^(M+1) + 1 vertices per side
    float spacing;     // L, feet between neighbouring samples
    float world_size;  // (N - 1) * L
    float tile_size;   // 2 * L: one tile map entry covers 2x2 cells
    float min_height;  // kept up to date by every height change
    float max_height;

    float *heights;        // N * N, row-major
    float *loaded_heights; // as loaded, for restoring the ground
    // One unit normal (3 floats) per triangle; 2N - 2 triangles per cell row,
    // triangle t of cell row r at (2N - 2) * r + t, cell column t / 2, half t % 2.
    float *triangle_normals;
    uint32_t *stale_normals;  // bit per triangle
    uint8_t *shading;         // N * N RGB at half intensity: 128 is full white
    uint8_t *shadows;         // N * N, 0 lit, 255 fully shadowed
    uint32_t *vertex_changed; // bit per vertex: shading needs recomputing
    uint32_t *normal_changed; // bit per vertex; only with the terrain normal texture

    int change_flags; // terrain_changed_* bits
    int change_lock;  // non-zero: height changes are ignored
    int edit_counter;

    SurfaceType *surfaces;
    int surface_count;
    uint8_t *tile_map;  // tiles_per_side^2 surface numbers, row-major (row along z)
    int tiles_per_side; // 2^M

    GroundRender *render;
};

// The current track's ground.
extern Terrain terrain;

struct TerrainVector {
    float x, y, z;
};

// ---- Bit sets ----

inline bool bit_test(const uint32_t *bits, int i)
{
    return (bits[i >> 5] >> (i & 31)) & 1;
}
inline void bit_set(uint32_t *bits, int i)
{
    bits[i >> 5] |= 1u << (i & 31);
}
inline void bit_clear(uint32_t *bits, int i)
{
    bits[i >> 5] &= ~(1u << (i & 31));
}
inline int bit_words(int count)
{
    return (count + 31) >> 5;
}

// ---- Setting up ----

// Allocates the arrays of a field of exponent m and spacing l: flat heights at
// 0, shading at half white, no shadows, every triangle normal stale. The
// surfaces and tile map are left empty. Dies on out of memory.
void init_terrain(Terrain *t, int m, float l);
// Allocates the normal-changed bits (the terrain normal texture wants them).
void enable_normal_changes(Terrain *t);
// Frees the arrays; safe on a half-built or cleared record.
void free_terrain_arrays(Terrain *t);
int triangle_count(const Terrain &t);

// ---- Queries ----

// Height of the ground surface at world (x, z); points outside the field take
// the heights of the nearest border. Allocation-free, O(1).
float terrain_height(const Terrain &t, float x, float z);
// Unnormalised normal of the triangle under (x, z), with y >= 0.
TerrainVector triangle_normal(const Terrain &t, float x, float z);
// Unit normal of a vertex, from the cached normals of the triangles around it.
TerrainVector vertex_normal(Terrain &t, int col, int row);
inline float vertex_height(const Terrain &t, int col, int row)
{
    return t.heights[row * t.side + col];
}

// ---- Changes ----

// One-vertex change with its marks; ignored outside the grid or while locked.
void set_height(Terrain &t, int col, int row, float h);
// Puts every vertex back to its loaded height (with the usual marks) and
// clears the changed-since-load flag: the ground as the track ships it.
void restore_loaded_heights(Terrain &t);
// FNV-1a over the height field's bytes: two grounds with the same hash
// carry the same ruts.
uint32_t terrain_heights_hash(const Terrain &t);
// The vertex's shading from the lighting, at half intensity.
void vertex_shading(Terrain &t, int col, int row, uint8_t rgb[3]);
// Recomputes the shading of every vertex marked changed and clears the marks.
void reshade_changed(Terrain &t);
