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
#include <string>
#include <vector>

struct DataStream;
struct Terrain;
struct Image;

inline constexpr int ring_level_max = 5;
inline constexpr int ring_tiles = 4;     // a ring is ring_tiles x ring_tiles textures
inline constexpr int block_entries = 64; // tile-map entries per block texture side

struct GroundRing {
    int origin_x, origin_z; // window origin in tiles of the ring's level
    unsigned textures[ring_tiles * ring_tiles];
    unsigned normals[ring_tiles * ring_tiles];   // with ground shaders
    unsigned speculars[ring_tiles * ring_tiles]; // with ground shaders
    // The tile each texture shows; -1 while it holds the placeholder.
    int tile_x[ring_tiles * ring_tiles], tile_z[ring_tiles * ring_tiles];
};

// A picture laid on the ground: a rectangle `width` wide and width x
// `length_factor` long around (x, z), its width along (sin, cos) of the angle
// and its length along (cos, -sin). The picture's rows run along the width.
struct GroundDecal {
    std::string name; // as loaded, for writing the decals back
    const Image *picture;
    float x, z, angle, width, length_factor;
    float sin_a, cos_a;
    // With ground shaders: "<name>_tnorm.png" (or ".ppm"), drawn on the GPU,
    // and "_tspec", painted on the CPU; none when missing.
    unsigned normal_texture = 0;
    const Image *specular_map = nullptr;
};
// The decal map beside a picture: its name with the extension replaced by
// suffix + ".png", else suffix + ".ppm", whichever exists; "" when neither.
std::string decal_map_name(const char *picture, const char *suffix);
// The decal's normal and specular maps, with ground shaders only.
void load_decal_maps(GroundDecal &d);
inline constexpr int decal_regions = 8; // region lists per field side

// One texture's triangles of the frame: x y z u v per vertex.
struct GroundBatch {
    unsigned texture;
    unsigned normal;   // with ground shaders
    unsigned specular; // with ground shaders
    std::vector<float> vertices;
};

// Where the budgeted rebuild of the node errors stands: levels from the
// finest up, nodes row by row, a node's rows one at a time.
struct LodRebuild {
    bool active;
    int level, x, y;
    int row; // next row of the node, from its centre
    float error;
};
inline constexpr int lod_rebuild_budget = 8000; // units a frame

// How painted ground textures reach the driver: uploaded as sub-images,
// drawn into the back buffer and copied, or drawn into the texture through a
// framebuffer object.
enum GroundPaintMethod { paint_sub_image, paint_copy, paint_framebuffer };
// The method for a "Terrain Rendering Method" index, with its fallbacks.
GroundPaintMethod paint_method_for(int render_texture, bool framebuffers);
// The largest ground texture side a method allows.
int paint_size_limit(GroundPaintMethod m);

// Low-detail textures (copy and framebuffer methods): one texel per grid
// vertex holding its shading, or with ground shaders its byte normal, in
// blocks of up to 512 x 512 vertices every 384 vertices from -64, so that any
// painted square of the ground lies inside one block with a margin. The GPU
// painting multiplies by them (or draws the ground normals from them).
inline constexpr int low_detail_step = 384;
inline constexpr int low_detail_first = -64;
inline constexpr int low_detail_max_size = 512;
// W: blocks per field side for a field of `side` vertices.
int low_detail_blocks_per_side(int side);
// First vertex (column or row) of block b.
inline int low_detail_start(int b)
{
    return low_detail_first + b * low_detail_step;
}
// Texture side of block b: the smallest power of two covering the vertices
// from its start to the field's edge, at most 512.
int low_detail_size(int side, int b);
// The block holding the vertices first..last (inclusive) of one axis with a
// vertex to spare on either side; -1 when none does.
int low_detail_block_for(int side, int first, int last);

struct LowDetail {
    bool normals; // byte normals instead of shading
    int per_side; // W
    std::vector<unsigned> textures;
    std::vector<uint8_t> dirty;
    int counter; // frames since the last refresh
    std::vector<uint8_t> scratch;
};

// Where a painted square reads its shading or normals: a low-detail texture
// and the texture coordinates of the square's corners.
struct LowDetailArea {
    unsigned texture;
    float s0, t0, s1, t1;
};

struct GroundRender {
    GroundPaintMethod method;
    unsigned framebuffer; // paint_framebuffer only; 0 until first used
    int saved_program;    // while painting on the GPU
    int levels;           // quadtree levels 0..levels-1; the finest covers 2x2 cells
    int node_total;       // nodes over every level
    float *split_sq;      // squared split distance per node, in use
    float *rebuild_sq;    // the same, being rebuilt after the ground changed
    LodRebuild lod;
    bool ground_changed; // since the last rebuild started
    uint8_t *split;      // this frame's split marks (only nodes reached)
    float threshold;     // feet of vertical error per foot of distance; 0 means distance only
    int texture_size;    // T
    bool mipmaps;
    int block_side;    // block textures per side
    int block_entries; // tile-map entries per block side
    unsigned *blocks;
    uint8_t *block_dirty;
    // With ground shaders: the colour textures are painted without the
    // shading, which the "terrain" program lights from a normal texture beside
    // each (x and z of the normal, the lit fraction) and a specular texture.
    bool shaders;
    unsigned *block_normals;
    unsigned *block_speculars;
    std::vector<uint8_t> normal_paint;
    // The terrain normal texture: per vertex the normal's x + 128, the lit
    // fraction 255 - shadow and z + 128; with ground shaders only.
    std::vector<uint8_t> byte_normals;
    LowDetail low;
    int reshade_interval; // R: frames between refreshes of the low-detail textures
    int ring_first;       // the finest ring level; above ring_level_max when none
    GroundRing rings[ring_level_max + 1];
    // Surface pictures for the CPU painting, by surface number; null draws grey.
    std::vector<const Image *> pictures;
    std::vector<GroundBatch> batches;
    std::vector<uint8_t> paint;     // T*T RGB scratch
    std::vector<uint8_t> mip_paint; // the smaller levels' scratch
    int polygons;
    int polygons_max;
    int entries_painted; // tile-map entries painted this frame
    std::vector<GroundDecal> decals;
    std::vector<int> decal_lists[decal_regions * decal_regions]; // decal numbers by region
    int decals_painted;                                          // decals painted into ground textures this frame
    int decals_painted_max;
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
// Recomputes every node's error and split distance at once (load, editor).
void rebuild_node_errors(Terrain &t);
// Every ground texture is painted again and the detail errors worked out
// again at the next frame (the console's terrain refresh, decals switched).
void refresh_whole_terrain(Terrain &t);
// The same spread over frames: start, then continue with a budget of work
// units; true when the rebuilt distances have just taken over.
void start_lod_rebuild(Terrain &t);
bool step_lod_rebuild(Terrain &t, int budget);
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
// Level 0 (and with mip-maps the box-filtered smaller levels) by sub-image,
// or by image when creating the texture.
void upload_levels(const GroundRender &r, unsigned texture, const uint8_t *rgb, bool create);
// Puts painted RGB texels (T x T, first row at texel row 0) into a ground
// texture by the renderer's method, with its mip levels.
void upload_ground_texture(GroundRender &r, unsigned texture, const uint8_t *rgb);
// Paints a square of s x s tile-map entries from (x, z) into size x size RGB
// texels: surfaces, decals, shading; returns the decals painted.
int paint_ground_square(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *out,
                        bool shade = true);
// The normal texture of the same square: normal x + 128 in red, the lit
// fraction 255 - shadow in green, normal z + 128 in blue.
void paint_ground_normals(Terrain &t, int x, int z, int s, int size, uint8_t *out);

// ---- Byte normals and low-detail textures ----

// The terrain normal texture with ground shaders (nothing to do otherwise);
// the normal-changed bits come with it.
bool create_normal_texture(Terrain &t);
void update_byte_normal(Terrain &t, int col, int row);
// The low-detail textures for the copy and framebuffer methods; false with
// "Error creating low LOD textures" when the driver refuses them.
bool create_low_detail_textures(Terrain &t);
void delete_low_detail_textures(GroundRender &r);
// 2^reshade_delay - 1 frames in a race, 0 in the editor.
void set_reshade_interval(Terrain &t, int frames);
// Marks the low-detail blocks over vertices c0..c1, r0..r1 for refilling.
void mark_low_detail(Terrain &t, int c0, int r0, int c1, int r1);
// Each frame: every R frames the changed vertices are reshaded, the blocks
// holding them refilled and uploaded, and the ground textures over them
// marked for repainting. Without low-detail textures that happens every frame.
void update_low_detail(Terrain &t);
// Refills and uploads every marked block now.
void refill_low_detail(Terrain &t);
// The low-detail texture and coordinates for a square of s x s tile-map
// entries from (x, z); false when there is none to read from.
bool low_detail_area(const Terrain &t, const GroundRender &r, int x, int z, int s, LowDetailArea *out);

// ---- Painting on the GPU ----

// Whether the method can draw a ground texture of the renderer's size now.
bool gpu_paint_ready(const GroundRender &r);
// Draws painted colour texels into a ground texture multiplied by the
// low-detail shading (stored at half intensity, so doubled).
void paint_shaded_on_gpu(GroundRender &r, unsigned texture, const uint8_t *rgb, const LowDetailArea &area);
// Draws the ground normals of a square into its normal texture from the
// low-detail normal image, with the decals' normal maps on top through the
// "terrain_normals" program.
void paint_normals_on_gpu(const Terrain &t, GroundRender &r, unsigned texture, int x, int z, int s,
                          const LowDetailArea &area);

// ---- Decals ----

// Reads the track's optional "decals" file; a missing file means none.
bool load_decals(Terrain &t, const char *dir);
// Adds a decal (false when its picture cannot be read) or removes one; the
// ground under it is painted again.
bool add_decal(Terrain &t, const char *picture, float x, float z, float angle, float width, float length_factor);
void remove_decal(Terrain &t, int index);
// Puts a copy of a loaded decal at `index` of the list (clamped; later decals
// are drawn over earlier ones) and paints the ground under it; its index.
int insert_decal(Terrain &t, int index, const GroundDecal &d);
// After the decal's place or angle changed in the list: its sine and cosine
// follow the angle, and the ground under `before` and under it now is painted again.
void decal_changed(Terrain &t, int index, const GroundDecal &before);
// Writes one "[%f %f] %f %f %f %s\n" line per decal.
bool write_decals(const Terrain &t, DataStream *out);
// The ground x/z box a decal covers.
void decal_bounds(const GroundDecal &d, float *x0, float *z0, float *x1, float *z1);
// Blends the decals over a square of tile-map entries painted into size x
// size RGB texels (before the shading); returns how many it painted.
int paint_decals(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *rgb);
// The specular texture of a square: black (dull) ground with the decals'
// specular maps blended over it.
void paint_ground_specular(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *out);
// Marks the ground textures a changed vertex shades for repainting.
void mark_changed_vertex(Terrain &t, int col, int row);
// Marks the ground textures over a box of world x/z for repainting.
void mark_ground_box(Terrain &t, float x0, float z0, float x1, float z1);
// Every ground texture painted again (decals shown or hidden).
void repaint_all_ground(Terrain &t);
