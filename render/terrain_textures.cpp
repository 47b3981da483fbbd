// The ground textures: block textures over the whole field and the rings of
// finer ones around the camera, created with a checkerboard placeholder and
// painted on the CPU, then uploaded with box-filtered mip levels.
#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "core/settings.h"
#include "formats/image.h"
#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{

void upload_levels(const GroundRender &r, unsigned texture, const uint8_t *rgb, bool create)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    int size = r.texture_size;
    if (create)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (!r.mipmaps)
        return;
    std::vector<uint8_t> a(rgb, rgb + 3 * size * size), b;
    for (int level = 1; size > 1; level++) {
        int half = size / 2;
        b.assign(3 * half * half, 0);
        for (int y = 0; y < half; y++)
            for (int x = 0; x < half; x++)
                for (int k = 0; k < 3; k++) {
                    const uint8_t *p = a.data() + 3 * (2 * y * size + 2 * x) + k;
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

// Two colours in blocks of 64 >> level texels, so a texture that never got
// painted is plain to see.
unsigned placeholder_texture(GroundRender &r, int level)
{
    int size = r.texture_size, block = std::max(1, 64 >> level);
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, r.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    upload_levels(r, texture, r.paint.data(), true);
    return texture;
}

void paint_texture(Terrain &t, unsigned texture, int x, int z, int s)
{
    GroundRender &r = *t.render;
    paint_ground_square(t, r, x, z, s, r.texture_size, r.paint.data());
    upload_levels(r, texture, r.paint.data(), false);
    r.entries_painted += s * s;
}

// Marks the block textures and ring tiles over one changed vertex.
void mark_vertex(GroundRender &r, int col, int row)
{
    // A vertex on a tile border shades both sides.
    for (int dz = -1; dz <= 0; dz++)
        for (int dx = -1; dx <= 0; dx++) {
            int ex = (col + dx) >> 1, ez = (row + dz) >> 1;
            if (ex < 0 || ez < 0)
                continue;
            int bx = ex / r.block_entries, bz = ez / r.block_entries;
            if (bx < r.block_side && bz < r.block_side)
                r.block_dirty[bz * r.block_side + bx] = 1;
            for (int level = r.ring_first; level <= ring_level_max; level++) {
                GroundRing &ring = r.rings[level];
                for (int i = 0; i < ring_tiles * ring_tiles; i++)
                    if (ring.tile_x[i] == ex >> level && ring.tile_z[i] == ez >> level)
                        ring.tile_x[i] = -1; // repainted by the next ring update
            }
        }
}

void update_ring(Terrain &t, int level, int cell_x, int cell_z)
{
    GroundRender &r = *t.render;
    GroundRing &ring = r.rings[level];
    int tiles = t.tiles_per_side >> level, limit = std::max(0, tiles - ring_tiles);
    bool no_camera = cell_x < -999999 || cell_z < -999999;
    if (no_camera) {
        for (int i = 0; i < ring_tiles * ring_tiles; i++)
            ring.tile_x[i] = ring.tile_z[i] = -1;
        return;
    }
    ring.origin_x = std::clamp(((cell_x - (1 << level)) >> (level + 1)) - 1, 0, limit);
    ring.origin_z = std::clamp(((cell_z - (1 << level)) >> (level + 1)) - 1, 0, limit);
    for (int tz = ring.origin_z; tz < std::min(tiles, ring.origin_z + ring_tiles); tz++)
        for (int tx = ring.origin_x; tx < std::min(tiles, ring.origin_x + ring_tiles); tx++) {
            int i = (tz % ring_tiles) * ring_tiles + tx % ring_tiles;
            if (ring.tile_x[i] == tx && ring.tile_z[i] == tz)
                continue;
            paint_texture(t, ring.textures[i], tx << level, tz << level, 1 << level);
            ring.tile_x[i] = tx, ring.tile_z[i] = tz;
        }
}

} // namespace

bool create_ground_textures(Terrain &t)
{
    GroundRender &r = *t.render;
    r.texture_size =
        std::clamp(app.engine.ground_texture_tile, 32, 256); // the sub-image method uploads at most 256 texels a side
    r.mipmaps = settings.ground_mipmaps.index != 0;
    r.paint.assign(3 * r.texture_size * r.texture_size, 0);
    r.block_entries = std::min(block_entries, t.tiles_per_side);
    r.block_side = t.tiles_per_side / r.block_entries;
    int blocks = r.block_side * r.block_side;
    r.blocks = new unsigned[blocks];
    r.block_dirty = new uint8_t[blocks];
    for (int i = 0; i < blocks; i++) {
        r.blocks[i] = placeholder_texture(r, 6);
        r.block_dirty[i] = 1;
    }
    r.ring_first = std::clamp(app.engine.ground_texture_skip, 0, 10); // "--ground-texture-detail" or the setting
    for (int level = r.ring_first; level <= ring_level_max; level++) {
        GroundRing &ring = r.rings[level];
        for (int i = 0; i < ring_tiles * ring_tiles; i++) {
            ring.textures[i] = placeholder_texture(r, level);
            ring.tile_x[i] = ring.tile_z[i] = -1;
        }
    }
    r.pictures.assign(t.surface_count, nullptr);
    for (int i = 0; i < t.surface_count; i++) {
        r.pictures[i] = load_image(t.surfaces[i].texture_name);
        if (!r.pictures[i])
            log_printf("No ground picture %s for surface %s\n", t.surfaces[i].texture_name, t.surfaces[i].name);
    }
    log_printf("Terrain texture rendering with TexSubImage\n");
    return true;
}

void delete_ground_textures(GroundRender &r)
{
    if (r.blocks) {
        glDeleteTextures(r.block_side * r.block_side, r.blocks);
        delete[] r.blocks;
        delete[] r.block_dirty;
        r.blocks = nullptr;
        r.block_dirty = nullptr;
    }
    for (int level = r.ring_first; level <= ring_level_max; level++)
        glDeleteTextures(ring_tiles * ring_tiles, r.rings[level].textures);
    r.ring_first = ring_level_max + 1;
}

void update_ground_textures(Terrain &t, int cell_x, int cell_z)
{
    GroundRender &r = *t.render;
    if (!r.blocks)
        return;
    r.entries_painted = 0;
    int count = t.side * t.side;
    for (int w = 0; w < bit_words(count); w++)
        for (uint32_t bits = t.vertex_changed[w]; bits; bits &= bits - 1) {
            int v = w * 32 + __builtin_ctz(bits);
            mark_vertex(r, v % t.side, v / t.side);
        }
    reshade_changed(t);
    for (int level = ring_level_max; level >= r.ring_first; level--)
        update_ring(t, level, cell_x, cell_z);
    for (int i = 0; i < r.block_side * r.block_side; i++)
        if (r.block_dirty[i]) {
            int bx = i % r.block_side, bz = i / r.block_side;
            paint_texture(t, r.blocks[i], bx * r.block_entries, bz * r.block_entries, r.block_entries);
            r.block_dirty[i] = 0;
        }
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
    rebuild_node_errors(t);
}
