// The ground textures: block textures over the whole field and the rings of
// finer ones around the camera, created with a checkerboard placeholder and
// painted on the CPU, then uploaded with box-filtered mip levels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "core/settings.h"
#include "formats/image.h"
#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/terrain.h"
#include "track/terrain.h"

// Creates the ground textures, tracks which ones are stale and repaints just those. Stale means
// block_dirty set to 1 for a block, or tile_x set to -1 for a ring slot; the marking functions
// only set these, and the painting waits for update_ground_textures. paint_texture then builds the
// colours in r.paint and sends them on by the CPU or GPU route. r.paint and r.normal_paint are
// scratch buffers shared by all textures, so each result must be uploaded before the next one is
// painted. create_ground_textures must come first, as the others take a null r.blocks to mean
// there is nothing to do.
void upload_levels(const GroundRender &r, unsigned texture, const uint8_t *rgb, bool create)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    int size = r.texture_size;
    // Creating allocates the storage; afterwards the texels are replaced in place, which relies on
    // the size and mipmap setting staying as they were.
    if (create)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (!r.mipmaps)
        return;
    // Each level is averaged from the one before it, so the input is copied and the two buffers
    // swap roles after every upload.
    std::vector<uint8_t> a(rgb, rgb + 3 * size * size), b;
    for (int level = 1; size > 1; level++) {
        int half = size / 2;
        b.assign(3 * half * half, 0);
        for (int y = 0; y < half; y++)
            for (int x = 0; x < half; x++)
                for (int k = 0; k < 3; k++) {
                    const uint8_t *p = a.data() + 3 * (2 * y * size + 2 * x) + k;
                    // Averages a 2 x 2 square; the added 2 rounds to nearest, so 10, 11, 11, 11
                    // gives 45 / 4 = 11 instead of 10.
                    b[3 * (y * half + x) + k] = (uint8_t)((p[0] + p[3] + p[3 * size] + p[3 * size + 3] + 2) / 4);
                }
        if (create)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, half, half, 0, GL_RGB, GL_UNSIGNED_BYTE, b.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, half, half, GL_RGB, GL_UNSIGNED_BYTE, b.data());
        a.swap(b);
        size = half;
    }
}

namespace
{

// Two colours in blocks of 64 >> level texels, so a texture that never got
// painted is plain to see.
unsigned placeholder_texture(GroundRender &r, int level)
{
    // The lower bound of 1 prevents a division by zero below, as 64 >> level is 0 from level 7 on.
    int size = r.texture_size, block = std::max(1, 64 >> level);
    // Higher levels are darker: level 0 gives 255 and 127, level 2 gives 170 and 85. Past level 6
    // the value would be negative without the clamp.
    uint8_t bright = (uint8_t)std::clamp((1530 - 255 * level) / 6, 0, 255);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            uint8_t v = ((x / block + y / block) & 1) ? bright : bright / 2;
            memset(&r.paint[3 * (y * size + x)], v, 3);
        }
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint clamp = gl_caps.clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Mipmapped filtering is chosen only when upload_levels supplies the smaller levels; otherwise
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, r.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    upload_levels(r, texture, r.paint.data(), true);
    return texture;
}

// One colour all over: a flat lit ground's normal, or dull ground, until painted.
unsigned plain_texture(GroundRender &r, uint8_t red, uint8_t green, uint8_t blue)
{
    // Overwrites the whole of r.paint, so nothing waiting for upload may be kept there.
    for (size_t i = 0; i < r.paint.size(); i += 3)
        r.paint[i] = red, r.paint[i + 1] = green, r.paint[i + 2] = blue;
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint clamp = gl_caps.clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, r.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    upload_levels(r, texture, r.paint.data(), true);
    return texture;
}

// Paints the square of s x s tile-map entries whose first corner is x, z. A zero normal or
// specular name skips that texture.
void paint_texture(Terrain &t, unsigned texture, unsigned normal, unsigned specular, int x, int z, int s)
{
    GroundRender &r = *t.render;
    // The copy and framebuffer methods take the shading (or the normals) from
    // the low-detail textures on the GPU; the CPU does the rest.
    LowDetailArea area{};
    bool gpu = gpu_paint_ready(r) && low_detail_area(t, r, x, z, s, &area);
    // The last argument asks for shading in the CPU picture. It is off with shaders, which get
    // normals instead, and off when the GPU will multiply the shading in, or the ground would be
    // shaded twice.
    r.decals_painted += paint_ground_square(t, r, x, z, s, r.texture_size, r.paint.data(), !r.shaders && !gpu);
    if (gpu && !r.shaders)
        paint_shaded_on_gpu(r, texture, r.paint.data(), area);
    else
        upload_ground_texture(r, texture, r.paint.data());
    if (r.shaders && normal) {
        if (gpu) {
            paint_normals_on_gpu(t, r, normal, x, z, s, area);
        } else {
            paint_ground_normals(t, x, z, s, r.texture_size, r.normal_paint.data());
            upload_ground_texture(r, normal, r.normal_paint.data());
        }
    }
    if (r.shaders && specular) {
        // Reuses the normals' buffer, which is free by now because the normals were uploaded
        // above.
        paint_ground_specular(t, r, x, z, s, r.texture_size, r.normal_paint.data());
        upload_ground_texture(r, specular, r.normal_paint.data());
    }
    r.entries_painted += s * s;
}

// Marks the block textures and ring tiles over tile-map entries ex0..ex1,
// ez0..ez1 (inclusive) for repainting; entries outside the field are left.
void mark_entries(GroundRender &r, int tiles, int ex0, int ez0, int ex1, int ez1)
{
    ex0 = std::max(ex0, 0), ez0 = std::max(ez0, 0);
    ex1 = std::min(ex1, tiles - 1), ez1 = std::min(ez1, tiles - 1);
    if (ex0 > ex1 || ez0 > ez1)
        return;
    // The block_side test matters when the field is not a whole number of blocks: entries past the
    // last whole block have no block texture.
    for (int bz = ez0 / r.block_entries; bz <= ez1 / r.block_entries && bz < r.block_side; bz++)
        for (int bx = ex0 / r.block_entries; bx <= ex1 / r.block_entries && bx < r.block_side; bx++)
            r.block_dirty[bz * r.block_side + bx] = 1;
    // A ring tile at a level spans 1 << level entries, so the shift turns entries into tile
    // numbers: entries 5..9 at level 2 touch tiles 1 and 2. Slots already at -1 never match, since
    // ex0 is at least 0 here.
    for (int level = r.ring_first; level <= ring_level_max; level++) {
        GroundRing &ring = r.rings[level];
        for (int i = 0; i < ring_tiles * ring_tiles; i++)
            if (ring.tile_x[i] >= ex0 >> level && ring.tile_x[i] <= ex1 >> level && ring.tile_z[i] >= ez0 >> level &&
                ring.tile_z[i] <= ez1 >> level)
                ring.tile_x[i] = -1; // repainted by the next ring update
    }
}

// Keeps a window of ring_tiles x ring_tiles tiles around the camera and paints only slots that do
// not yet hold the tile they should.
void update_ring(Terrain &t, int level, int cell_x, int cell_z)
{
    GroundRender &r = *t.render;
    GroundRing &ring = r.rings[level];
    int tiles = t.tiles_per_side >> level, limit = std::max(0, tiles - ring_tiles);
    // Cells this far negative stand for having no camera; every slot is forgotten, so the next
    // real position repaints the whole ring.
    bool no_camera = cell_x < -999999 || cell_z < -999999;
    if (no_camera) {
        for (int i = 0; i < ring_tiles * ring_tiles; i++)
            ring.tile_x[i] = ring.tile_z[i] = -1;
        return;
    }
    // Cells are half an entry wide, so a tile spans 2 << level of them. At level 2, cell 100 gives
    // (100 - 4) >> 3 = 12, less one = 11. The clamp holds the window inside the field, or at 0
    // when the field has fewer tiles than the ring.
    ring.origin_x = std::clamp(((cell_x - (1 << level)) >> (level + 1)) - 1, 0, limit);
    ring.origin_z = std::clamp(((cell_z - (1 << level)) >> (level + 1)) - 1, 0, limit);
    for (int tz = ring.origin_z; tz < std::min(tiles, ring.origin_z + ring_tiles); tz++)
        for (int tx = ring.origin_x; tx < std::min(tiles, ring.origin_x + ring_tiles); tx++) {
            // The slot follows from the tile number modulo ring_tiles, so neighbouring tiles in
            // the window never share one, and a step of one tile repaints only the row or column
            // that came into view.
            int i = (tz % ring_tiles) * ring_tiles + tx % ring_tiles;
            if (ring.tile_x[i] == tx && ring.tile_z[i] == tz)
                continue;
            paint_texture(t, ring.textures[i], ring.normals[i], ring.speculars[i], tx << level, tz << level,
                          1 << level);
            // Stored after painting, so the slot is skipped until it is marked or another tile
            // takes it.
            ring.tile_x[i] = tx, ring.tile_z[i] = tz;
        }
}

} // namespace

bool create_ground_textures(Terrain &t)
{
    GroundRender &r = *t.render;
    // r.method must already be chosen, as it sets the upper limit: a setting of 512 becomes 256
    // for the copy method but stays 512 for framebuffers, and 16 is raised to 32.
    r.texture_size = std::min(std::max(app.engine.ground_texture_tile, 32), paint_size_limit(r.method));
    r.mipmaps = settings.ground_mipmaps.index != 0;
    // Needed before the placeholder functions, which write through this buffer.
    r.paint.assign(3 * r.texture_size * r.texture_size, 0);
    // A field smaller than a block gets one block of its own size.
    r.block_entries = std::min(block_entries, t.tiles_per_side);
    r.block_side = t.tiles_per_side / r.block_entries;
    int blocks = r.block_side * r.block_side;
    r.blocks = new unsigned[blocks];
    r.block_dirty = new uint8_t[blocks];
    r.shaders = gl_caps.ground_shaders;
    r.normal_paint.assign(r.shaders ? r.paint.size() : 0, 0);
    r.block_normals = r.shaders ? new unsigned[blocks] : nullptr;
    r.block_speculars = r.shaders ? new unsigned[blocks] : nullptr;
    for (int i = 0; i < blocks; i++) {
        r.blocks[i] = placeholder_texture(r, 6);
        r.block_dirty[i] = 1;
        if (r.shaders) {
            // The same bytes update_byte_normal gives for level ground in full light; black
            // specular means no shine.
            r.block_normals[i] = plain_texture(r, 128, 255, 128);
            r.block_speculars[i] = plain_texture(r, 0, 0, 0);
        }
    }
    // A higher value leaves out the finest rings; beyond ring_level_max there are none and only
    // the blocks remain.
    r.ring_first = std::clamp(app.engine.ground_texture_skip, 0, 10); // "--ground-texture-detail" or the setting
    for (int level = r.ring_first; level <= ring_level_max; level++) {
        GroundRing &ring = r.rings[level];
        for (int i = 0; i < ring_tiles * ring_tiles; i++) {
            ring.textures[i] = placeholder_texture(r, level);
            ring.normals[i] = r.shaders ? plain_texture(r, 128, 255, 128) : 0;
            ring.speculars[i] = r.shaders ? plain_texture(r, 0, 0, 0) : 0;
            ring.tile_x[i] = ring.tile_z[i] = -1;
        }
    }
    r.pictures.assign(t.surface_count, nullptr);
    for (int i = 0; i < t.surface_count; i++) {
        // A picture that fails to load leaves a null entry and a log line, and creation goes on.
        r.pictures[i] = load_image(t.surfaces[i].texture_name);
        if (!r.pictures[i])
            log_printf("No ground picture %s for surface %s\n", t.surfaces[i].texture_name, t.surfaces[i].name);
    }
    static const char *const names[] = {"Terrain texture rendering with TexSubImage",
                                        "Terrain texture rendering with CopyTexSubImage",
                                        "Terrain texture rendering with framebuffer objects"};
    // Checked before the method is used as an index into names, whose order follows the method
    // values.
    if (r.method < paint_sub_image || r.method > paint_framebuffer) {
        show_message("Something went wrong setting up terrain texture rendering!");
        return false;
    }
    log_printf("%s\n", names[r.method]);
    return true;
}

void delete_ground_textures(GroundRender &r)
{
    // The arrays are released while block_side still tells how many names they hold; the null
    // pointers make a second call skip them.
    if (r.block_normals) {
        glDeleteTextures(r.block_side * r.block_side, r.block_normals);
        delete[] r.block_normals;
        r.block_normals = nullptr;
    }
    if (r.block_speculars) {
        glDeleteTextures(r.block_side * r.block_side, r.block_speculars);
        delete[] r.block_speculars;
        r.block_speculars = nullptr;
    }
    if (r.blocks) {
        glDeleteTextures(r.block_side * r.block_side, r.blocks);
        delete[] r.blocks;
        delete[] r.block_dirty;
        r.blocks = nullptr;
        r.block_dirty = nullptr;
    }
    for (int level = r.ring_first; level <= ring_level_max; level++) {
        glDeleteTextures(ring_tiles * ring_tiles, r.rings[level].textures);
        if (r.shaders) {
            glDeleteTextures(ring_tiles * ring_tiles, r.rings[level].normals);
            glDeleteTextures(ring_tiles * ring_tiles, r.rings[level].speculars);
        }
    }
    // Puts the first level past the last, so loops over the rings, including a repeated delete,
    // find nothing.
    r.ring_first = ring_level_max + 1;
}

void update_ground_textures(Terrain &t, int cell_x, int cell_z)
{
    GroundRender &r = *t.render;
    if (!r.blocks)
        return;
    r.entries_painted = 0;
    r.decals_painted = 0;
    // From the coarsest ring to the finest; the blocks follow afterwards, and only where marked.
    for (int level = ring_level_max; level >= r.ring_first; level--)
        update_ring(t, level, cell_x, cell_z);
    for (int i = 0; i < r.block_side * r.block_side; i++)
        if (r.block_dirty[i]) {
            int bx = i % r.block_side, bz = i / r.block_side;
            paint_texture(t, r.blocks[i], r.shaders ? r.block_normals[i] : 0, r.shaders ? r.block_speculars[i] : 0,
                          bx * r.block_entries, bz * r.block_entries, r.block_entries);
            r.block_dirty[i] = 0;
        }
}

// A vertex on a tile border shades both sides.
void mark_changed_vertex(Terrain &t, int col, int row)
{
    // Vertex column 4 lies on a border and marks entries 1 and 2; column 5 lies inside entry 2 and
    // marks only that. Column 0 yields -1, which mark_entries clips.
    if (t.render && t.render->blocks)
        mark_entries(*t.render, t.tiles_per_side, (col - 1) >> 1, (row - 1) >> 1, col >> 1, row >> 1);
}

void refresh_whole_terrain(Terrain &t)
{
    if (!t.render || !t.render->blocks)
        return;
    GroundRender &r = *t.render;
    for (int i = 0; i < r.block_side * r.block_side; i++)
        r.block_dirty[i] = 1;
    for (int level = r.ring_first; level <= ring_level_max; level++)
        for (int i = 0; i < ring_tiles * ring_tiles; i++)
            r.rings[level].tile_x[i] = -1;
    // Does not wait for the reshade interval: shading first, then every block refilled from it, so
    // the repaint that follows samples current data.
    if (!r.low.textures.empty()) {
        reshade_changed(t);
        mark_low_detail(t, 0, 0, t.side - 1, t.side - 1);
        refill_low_detail(t);
    }
    rebuild_node_errors(t);
}

void mark_ground_box(Terrain &t, float x0, float z0, float x1, float z1)
{
    if (!t.render || !t.render->blocks)
        return;
    float e = t.tile_size;
    // World coordinates are floored because a plain cast would turn -0.5 into entry 0 and mark
    // ground the box does not reach. With tiles 4 wide, 10 to 17 marks entries 2 to 4.
    mark_entries(*t.render, t.tiles_per_side, (int)std::floor(x0 / e), (int)std::floor(z0 / e), (int)std::floor(x1 / e),
                 (int)std::floor(z1 / e));
}

void repaint_all_ground(Terrain &t)
{
    // Only marks the textures; unlike refresh_whole_terrain it leaves the shading, the low-detail
    // textures and the node errors alone. The far corner may land one entry outside the field,
    // which mark_entries clips.
    mark_ground_box(t, 0, 0, (float)(t.side - 1) * t.spacing, (float)(t.side - 1) * t.spacing);
}
