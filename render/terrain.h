// The ground renderer: a quadtree over the height field that splits by the
// distance to the camera and each node's vertical error, drawn as fans that
// stay crack-free between neighbouring detail levels; and the ground textures
// it paints itself (every surface's picture laid out by the tile map and
// multiplied by the baked shading): block textures over the whole field and
// rings of finer textures that follow the camera.
//
// Lifetime: the ground's. load_ground builds it through ground_seams (filled
// by init_terrain_renderer) and free_ground frees it.
#pragma once

#include <cstdint>
#include <vector>

struct Terrain;
struct Image;

inline constexpr int ring_level_max = 5;
inline constexpr int ring_tiles = 4;     // a ring is ring_tiles x ring_tiles textures
inline constexpr int block_entries = 64; // tile-map entries per block texture side

struct GroundRing {
    int origin_x, origin_z; // window origin in tiles of the ring's level
    unsigned textures[ring_tiles * ring_tiles];
    // The tile each texture shows; -1 while it holds the placeholder.
    int tile_x[ring_tiles * ring_tiles], tile_z[ring_tiles * ring_tiles];
};

// One texture's triangles of the frame: x y z u v per vertex.
struct GroundBatch {
    unsigned texture;
    std::vector<float> vertices;
};

struct GroundRender {
    int levels;       // quadtree levels 0..levels-1; the finest covers 2x2 cells
    int node_total;   // nodes over every level
    float *split_sq;  // squared split distance per node
    uint8_t *split;   // this frame's split marks (only nodes reached)
    float threshold;  // feet of vertical error per foot of distance; 0 means distance only
    int texture_size; // T
    bool mipmaps;
    int block_side;    // block textures per side
    int block_entries; // tile-map entries per block side
    unsigned *blocks;
    uint8_t *block_dirty;
    int ring_first; // the finest ring level; above ring_level_max when none
    GroundRing rings[ring_level_max + 1];
    // Surface pictures for the CPU painting, by surface number; null draws grey.
    std::vector<const Image *> pictures;
    std::vector<GroundBatch> batches;
    std::vector<uint8_t> paint;     // T*T RGB scratch
    std::vector<uint8_t> mip_paint; // the smaller levels' scratch
    int polygons;
    int polygons_max;
    int entries_painted; // tile-map entries painted this frame
};

// Fills ground_seams with the renderer's steps; needs a GL context when a
// ground loads afterwards.
void init_terrain_renderer();

// Each frame before drawing: camera position and forward direction. Reshades
// changed vertices, repaints dirty blocks and moves the rings.
void update_terrain_frame(Terrain &t, const float camera[3], const float forward[3]);
// Draws the ground with the current modelview, fog and texture state, and the
// level ground beyond the field's edge.
void draw_terrain(Terrain &t, const float camera[3], const float forward[3]);
void draw_terrain_apron(const Terrain &t, const GroundRender &r);

// ---- Pieces, for the tests and the editor ----

// The renderer's record of a ground without textures (no GL): errors and
// split distances from the settings. Freed by free_terrain_render.
bool setup_terrain_render(Terrain &t);
void free_terrain_render(Terrain &t);
// Recomputes every node's error and split distance at once.
void rebuild_node_errors(Terrain &t);
// Every ground texture is painted again and the detail errors worked out
// again at the next frame (the console's terrain refresh, decals switched).
void refresh_whole_terrain(Terrain &t);
inline int node_index(int level, int x, int y)
{
    return ((1 << (2 * level)) - 1) / 3 + (y << level) + x;
}
// The largest vertical distance between the field and a node's fan.
float node_error(const Terrain &t, int level, int x, int y);
// Marks the nodes that split for a camera; returns how many are drawn.
int split_nodes(Terrain &t, const float camera[3]);
// Block and ring textures with placeholders, then the pictures for painting.
bool create_ground_textures(Terrain &t);
void delete_ground_textures(GroundRender &r);
// Repaints what changed and what entered a ring; cell_x below -999999 means no camera.
void update_ground_textures(Terrain &t, int cell_x, int cell_z);
// Paints a square of s x s tile-map entries from (x, z) into size x size RGB texels.
void paint_ground_square(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *out);
