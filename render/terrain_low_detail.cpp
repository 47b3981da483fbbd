// The terrain normal texture (byte normals per vertex, with ground shaders)
// and the low-detail textures that hold the vertex shading or those normals
// for the GPU painting, refreshed every R frames where the ground changed.
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/terrain.h"
#include "track/terrain.h"

int low_detail_blocks_per_side(int side)
{
    return ((side - 1) / 128 + 2) / 3;
}

// The smallest power of two covering the vertices left from the block's start, capped at
// low_detail_max_size: 100 left give 128 where the cap allows. The surplus texels lie outside the
// field and fill_block pads them.
int low_detail_size(int side, int b)
{
    int remain = side - low_detail_start(b), size = 1;
    while (size < remain && size < low_detail_max_size)
        size <<= 1;
    return size;
}

int low_detail_block_for(int side, int first, int last)
{
    int w = low_detail_blocks_per_side(side);
    if (w <= 0)
        return -1;
    int b = std::clamp((first - low_detail_first) / low_detail_step, 0, w - 1);
    int start = low_detail_start(b);
    // Both ends are inclusive and must fall within one block, because a painted area samples a
    // single texture.
    if (first < start || last > start + low_detail_size(side, b) - 1)
        return -1;
    return b;
}

void update_byte_normal(Terrain &t, int col, int row)
{
    if (!t.render || t.render->byte_normals.empty())
        return;
    TerrainVector n = vertex_normal(t, col, row);
    int v = row * t.side + col;
    uint8_t *o = &t.render->byte_normals[3 * (size_t)v];
    // Maps -1..1 to 1..255 with zero at 128. The y component is not stored; its byte carries the
    // light instead, so flat, unshadowed ground gives 128, 255, 128.
    o[0] = (uint8_t)std::clamp((int)std::lround(n.x * 127) + 128, 0, 255);
    o[1] = (uint8_t)(255 - t.shadows[v]);
    o[2] = (uint8_t)std::clamp((int)std::lround(n.z * 127) + 128, 0, 255);
}

bool create_normal_texture(Terrain &t)
{
    // Without ground shaders byte_normals stays empty and this still counts as success; the
    // low-detail textures then hold shading.
    if (!t.render || !gl_caps.ground_shaders)
        return true;
    enable_normal_changes(&t);
    // Sized before the loop, since update_byte_normal does nothing while the array is empty.
    t.render->byte_normals.assign(3 * (size_t)t.side * t.side, 0);
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++)
            update_byte_normal(t, col, row);
    return true;
}

namespace
{

// The block's texels from the vertices, the field's edge repeated outside it.
void fill_block(const Terrain &t, const GroundRender &r, int b, int size, uint8_t *out)
{
    int bx = b % r.low.per_side, bz = b / r.low.per_side;
    int c0 = low_detail_start(bx), r0 = low_detail_start(bz);
    // Both sources hold three bytes a vertex in the same row order, so one copy loop serves
    // either.
    const uint8_t *source = r.low.normals ? r.byte_normals.data() : t.shading;
    for (int j = 0; j < size; j++) {
        int row = std::clamp(r0 + j, 0, t.side - 1);
        for (int i = 0; i < size; i++) {
            int col = std::clamp(c0 + i, 0, t.side - 1);
            const uint8_t *v = source + 3 * ((size_t)row * t.side + col);
            uint8_t *o = out + 3 * ((size_t)j * size + i);
            o[0] = v[0], o[1] = v[1], o[2] = v[2];
        }
    }
}

// One texture size for both axes: the block nearer the field's end of
// either axis decides.
int block_size(const Terrain &t, const GroundRender &r, int b)
{
    // low_detail_area divides by this same size, so the texture coordinates depend on both places
    // agreeing.
    return std::max(low_detail_size(t.side, b % r.low.per_side), low_detail_size(t.side, b / r.low.per_side));
}

void upload_block(Terrain &t, GroundRender &r, int b, bool create)
{
    int size = block_size(t, r, b);
    r.low.scratch.resize(3 * (size_t)size * size);
    fill_block(t, r, b, size, r.low.scratch.data());
    glBindTexture(GL_TEXTURE_2D, r.low.textures[b]);
    // Rows are 3 * size bytes with no padding, which the default alignment of 4 would misread for
    // sizes such as 2 (6 bytes).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (create)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, r.low.scratch.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, r.low.scratch.data());
}

// The blocks (up to 2 x 2 where they overlap) holding a vertex.
template <class F> void for_blocks_of(const GroundRender &r, int col, int row, F f)
{
    int w = r.low.per_side;
    // The last block that can start at or before the vertex; the loops also try the one before it
    // on each axis, whose tail may still reach this far.
    int bx1 = std::min((col - low_detail_first) / low_detail_step, w - 1);
    int bz1 = std::min((row - low_detail_first) / low_detail_step, w - 1);
    for (int bz = std::max(bz1 - 1, 0); bz <= bz1; bz++)
        for (int bx = std::max(bx1 - 1, 0); bx <= bx1; bx++)
            if (col < low_detail_start(bx) + low_detail_max_size && row < low_detail_start(bz) + low_detail_max_size)
                f(bz * w + bx);
}

} // namespace

bool create_low_detail_textures(Terrain &t)
{
    // The sub-image method shades on the CPU and needs no textures here.
    if (!t.render || t.render->method == paint_sub_image)
        return true;
    GroundRender &r = *t.render;
    show_status_logged("Creating low detail textures");
    int w = low_detail_blocks_per_side(t.side);
    log_printf("%dx%d low detail textures needed for %dx%d field\n", w, w, t.side, t.side);
    // Fixed at creation: every later refill reads the same source.
    r.low.normals = !r.byte_normals.empty();
    r.low.per_side = w;
    r.low.counter = 0;
    r.low.textures.assign((size_t)w * w, 0);
    r.low.dirty.assign((size_t)w * w, 0);
    // Drains errors left by earlier GL calls, so the check after each upload reports only this
    // loop's failures.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (w > 0)
        glGenTextures(w * w, r.low.textures.data());
    GLint clamp = gl_caps.clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    bool ok = true;
    for (int b = 0; b < w * w && ok; b++) {
        ok = r.low.textures[b] != 0;
        if (!ok)
            break;
        glBindTexture(GL_TEXTURE_2D, r.low.textures[b]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // No smaller levels are uploaded, and the default mipmapped filter would leave the texture
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        upload_block(t, r, b, true);
        ok = glGetError() == GL_NO_ERROR;
    }
    if (!ok) {
        show_message("Error creating low LOD textures");
        // Also releases the blocks already made; glDeleteTextures ignores names that are still
        // zero.
        delete_low_detail_textures(r);
        return false;
    }
    return true;
}

void delete_low_detail_textures(GroundRender &r)
{
    if (!r.low.textures.empty())
        glDeleteTextures((GLsizei)r.low.textures.size(), r.low.textures.data());
    r.low.textures.clear();
    r.low.dirty.clear();
    r.low.per_side = 0;
}

void set_reshade_interval(Terrain &t, int frames)
{
    // Zero and one both refresh on every call of update_low_detail; 3 skips two calls and
    // refreshes on the third.
    if (t.render)
        t.render->reshade_interval = std::max(frames, 0);
}

void mark_low_detail(Terrain &t, int c0, int r0, int c1, int r1)
{
    if (!t.render || t.render->low.textures.empty())
        return;
    GroundRender &r = *t.render;
    int w = r.low.per_side;
    for (int bz = 0; bz < w; bz++)
        for (int bx = 0; bx < w; bx++) {
            int x0 = low_detail_start(bx), z0 = low_detail_start(bz);
            // c1 and r1 are inclusive, while a block's far edge is exclusive.
            if (c1 >= x0 && c0 < x0 + low_detail_max_size && r1 >= z0 && r0 < z0 + low_detail_max_size)
                r.low.dirty[bz * w + bx] = 1;
        }
}

void refill_low_detail(Terrain &t)
{
    GroundRender &r = *t.render;
    for (size_t b = 0; b < r.low.textures.size(); b++)
        if (r.low.dirty[b]) {
            upload_block(t, r, (int)b, false);
            r.low.dirty[b] = 0;
        }
}

void update_low_detail(Terrain &t)
{
    GroundRender &r = *t.render;
    bool low = !r.low.textures.empty();
    int count = t.side * t.side, words = bit_words(count);
    // The detail errors follow the ground at once; only the shading waits.
    for (int k = 0; k < words && !r.ground_changed; k++)
        r.ground_changed = t.vertex_changed[k] != 0;
    // Returning here leaves the change bits untouched. Without low-detail textures there is no
    // waiting.
    if (low && ++r.low.counter < r.reshade_interval)
        return;
    r.low.counter = 0;
    // Visits the set bits of each word from the lowest up; bits &= bits - 1 drops the one just
    // handled.
    for (int k = 0; k < words; k++)
        for (uint32_t bits = t.vertex_changed[k] | (t.normal_changed ? t.normal_changed[k] : 0); bits;
             bits &= bits - 1) {
            int v = k * 32 + __builtin_ctz(bits);
            // The last word can have bits past the final vertex, and as they come in rising order
            // the rest of the word can be dropped.
            if (v >= count)
                break;
            int col = v % t.side, row = v / t.side;
            mark_changed_vertex(t, col, row);
            if (low)
                for_blocks_of(r, col, row, [&](int b) { r.low.dirty[b] = 1; });
            if (t.normal_changed && bit_test(t.normal_changed, v)) {
                update_byte_normal(t, col, row);
                bit_clear(t.normal_changed, v);
            }
        }
    // Must come before the refill, which copies t.shading into the textures.
    reshade_changed(t);
    if (low)
        refill_low_detail(t);
}

bool low_detail_area(const Terrain &t, const GroundRender &r, int x, int z, int s, LowDetailArea *out)
{
    // Textures holding shading are no use to the shader path, nor normals to the fixed one.
    if (r.low.textures.empty() || r.low.normals != r.shaders)
        return false;
    // A tile-map entry spans two vertex steps, so entries 4..6 need vertices 8..12.
    int c0 = 2 * x, c1 = 2 * (x + s), r0 = 2 * z, r1 = 2 * (z + s);
    int bx = low_detail_block_for(t.side, c0, c1), bz = low_detail_block_for(t.side, r0, r1);
    if (bx < 0 || bz < 0)
        return false;
    int b = bz * r.low.per_side + bx, size = block_size(t, r, b);
    int sx = low_detail_start(bx), sz = low_detail_start(bz);
    // Texel centres stand on the vertices, so the filtering interpolates between them.
    *out = {r.low.textures[b], (c0 - sx + 0.5f) / size, (r0 - sz + 0.5f) / size, (c1 - sx + 0.5f) / size,
            (r1 - sz + 0.5f) / size};
    return true;
}
