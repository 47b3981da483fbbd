// Loading, freeing and saving a track's ground: heights, shading, shadows,
// surfaces and tile map, with the terrain renderer's own steps run through
// seams at their places in the load.
#pragma once

#include <functional>

#include "track/terrain.h"

struct DataStream;

// What the ground load reaches outside the track code. Unset entries do
// nothing (and succeed), so the whole load runs headless for the simulation,
// the tools and the tests. The renderer and the texture code fill them when a
// GL context exists.
struct GroundSeams {
    // Ground and roost textures; 0 when none.
    std::function<unsigned(const char *name)> load_texture;
    std::function<void(unsigned texture)> release_texture;
    // Bytes of texture memory in use, for the debug log of a track load.
    std::function<unsigned long()> texture_memory;
    // Right after the heights: level-of-detail bounds and painting method.
    std::function<bool(Terrain &t, int render_method)> setup_render;
    // After the tile map, in this order.
    std::function<bool(Terrain &t)> create_normal_texture;
    std::function<bool(Terrain &t)> create_low_detail_textures;
    std::function<bool(Terrain &t)> create_ground_textures;
    std::function<bool(Terrain &t, const char *dir)> load_decals;
    // Frees the renderer's data and textures of this ground.
    std::function<void(Terrain &t)> free_render;
    // The saved field wants fresh byte normals where the ground changed.
    std::function<void(Terrain &t, int col, int row)> update_byte_normal;
    std::function<int(const Terrain &t)> decal_count;
    // One "[%f %f] %f %f %f %s\n" line per decal.
    std::function<bool(const Terrain &t, DataStream *out)> write_decals;
};
extern GroundSeams ground_seams;

// Reads the ground from a track directory ("@tracks/name" in the game, any
// path in the tools). False when a step failed; the record is then empty.
bool load_ground(Terrain *t, const char *dir, int render_method);
// Releases everything load_ground made; safe on a half-loaded record.
void free_ground(Terrain *t);
// The editor's save: terrain.hf with terrain.png, both shading files, the tile
// map and the decals. False, with a message, when a file cannot be written;
// the files already written stay.
bool write_ground(Terrain *t, const char *dir);

// ---- Steps of the load, for the tools and tests ----

// dir + "/" + file into out (size data_path_max).
void ground_path(char *out, const char *dir, const char *file);

struct TerrainHeader {
    int size_exponent;
    float spacing;
    float min_height;
    float max_height;
};
// Reads and checks the "terrain.hf" header; false with the messages shown.
bool read_terrain_header(DataStream *s, TerrainHeader *h);
// Header and samples: the inline ":" form or "terrain.png" beside it in dir.
bool read_heights(Terrain *t, DataStream *s, const char *dir);
bool read_shading(Terrain *t, const char *dir);
bool read_shadows(Terrain *t, const char *dir);
// "tileinfo", or "texturelist" without it; then the transition codes.
bool read_surfaces(Terrain *t, const char *dir);
bool read_tile_map(Terrain *t, const char *dir);

// Parsers over an open stream; each fills up to max_surfaces entries of out
// and returns how many.
int read_tileinfo(DataStream *s, SurfaceType *out);
int read_texturelist(DataStream *s, SurfaceType *out);
// The tile map bytes; false when the stream holds fewer than needed.
bool read_tile_bytes(DataStream *s, Terrain *t);
