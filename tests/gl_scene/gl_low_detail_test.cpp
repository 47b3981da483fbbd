// Under a display (Xvfb): the low-detail textures of the copy and framebuffer
// methods: their count and sizes for the default track's field, their texels
// refilled only once the reshade interval has passed after a height change,
// and the ground textures painted on the GPU from them matching the CPU's
// painting, for the shading and, with ground shaders, for the normals.
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "core/console.h"
#include "gl_scene/scene_fixture.h"

namespace
{

// Tests the low-detail textures by reading them back and comparing them with the terrain's
// shading, and the ground painted from them with the CPU's painting. The fixture rebuilds the
// textures for a chosen method and shader setting, then paints the blocks inside an open frame,
// which each test swaps after its read-backs. Terrain, renderer and capability flags are shared
// with the other tests of the suite, so the fixture keeps the settings and rebuilds the ground
// afterwards.
std::vector<uint8_t> texels_of(unsigned texture, int *size)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Only the width is handed back, so callers index the texels as a square.
    EXPECT_EQ(w, h);
    *size = w;
    std::vector<uint8_t> out(3 * (size_t)w * h);
    // Rows are packed tightly in the vector. With OpenGL's default alignment of 4, a row of 65
    // texels would take 196 bytes instead of 195 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Texels further apart than the tolerance in any channel.
int texels_off(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int tolerance)
{
    int off = 0;
    // Stops at the shorter buffer, so a difference in size is not counted here and needs its own
    // check.
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        off += std::abs(a[i] - b[i]) > tolerance || std::abs(a[i + 1] - b[i + 1]) > tolerance ||
               std::abs(a[i + 2] - b[i + 2]) > tolerance;
    return off;
}

class LowDetailGround : public SceneOnGameData
{
  protected:
    GroundPaintMethod kept_method{};
    bool kept_shaders = false;

    void SetUp() override
    {
        SceneOnGameData::SetUp();
        // A skip in the base set-up only leaves that function, so it has to be asked for here
        // before the renderer is touched.
        if (IsSkipped())
            return;
        kept_method = terrain.render->method;
        kept_shaders = gl_caps.ground_shaders;
    }
    void TearDown() override
    {
        // GoogleTest runs this after a skipped set-up too, when there may be no window and nothing
        // was kept.
        if (!window || !terrain.render)
            return;
        GroundRender &r = *terrain.render;
        delete_low_detail_textures(r);
        r.byte_normals.clear();
        // Method and shader flag go back before the ground textures are created, because creation
        // follows the flag in force at that moment.
        r.method = kept_method;
        gl_caps.ground_shaders = kept_shaders;
        delete_ground_textures(r);
        create_ground_textures(terrain);
        repaint_all_ground(terrain);
    }
    // The textures again for a method (and ground shaders or not), as a load makes them.
    void remake(GroundPaintMethod m, bool shaders)
    {
        GroundRender &r = *terrain.render;
        delete_low_detail_textures(r);
        r.byte_normals.clear();
        // Method and flag are set before anything is created, since both decide which textures are
        // made: the software method gets no low-detail ones, and ground shaders add normals.
        r.method = m;
        gl_caps.ground_shaders = shaders;
        ASSERT_TRUE(create_normal_texture(terrain));
        ASSERT_TRUE(create_low_detail_textures(terrain));
        delete_ground_textures(r);
        ASSERT_TRUE(create_ground_textures(terrain));
    }
    // Paints every block texture now, with the window's viewport in place.
    void paint_blocks()
    {
        // The frame is left open on return; the tests read their textures back and then swap.
        int w = 0, h = 0;
        ASSERT_TRUE(begin_frame(window, &w, &h));
        glViewport(0, 0, w, h);
        refresh_whole_terrain(terrain);
        update_ground_textures(terrain, -1000000, -1000000);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
};

} // namespace

TEST_F(LowDetailGround, OneTexelAVertexInBlocksSizedForTheField)
{
    remake(paint_copy, false);
    GroundRender &r = *terrain.render;
    int n = terrain.side, w = low_detail_blocks_per_side(n);
    ASSERT_GT(w, 0) << "the default track is large enough for low-detail textures";
    ASSERT_EQ(r.low.textures.size(), (size_t)w * w);
    EXPECT_FALSE(r.low.normals);
    for (int b = 0; b < w * w; b++) {
        int size = 0;
        std::vector<uint8_t> texels = texels_of(r.low.textures[b], &size);
        // A block is square, so it takes the larger of the sizes its column and its row need. A
        // block at the edge of the field can therefore reach past the last vertex in one
        // direction.
        EXPECT_EQ(size, std::max(low_detail_size(n, b % w), low_detail_size(n, b / w)));
        // Texel (i, j) holds vertex (start + i, start + j), the edge repeated outside.
        int c0 = low_detail_start(b % w), r0 = low_detail_start(b / w);
        for (int j : {0, 64, 65, size / 2, size - 1})
            for (int i : {0, 63, 64, 100, size - 1}) {
                // Clamping gives the repeated edge: with 100 vertices a side, a texel standing for
                // column 103 must equal column 99.
                int col = std::clamp(c0 + i, 0, n - 1), row = std::clamp(r0 + j, 0, n - 1);
                for (int k = 0; k < 3; k++)
                    ASSERT_EQ(texels[3 * ((size_t)j * size + i) + k], terrain.shading[3 * ((size_t)row * n + col) + k])
                        << b << " " << i << " " << j;
            }
    }
    // The software method has none.
    delete_low_detail_textures(r);
    r.method = paint_sub_image;
    // Creation succeeds with an empty list here, so success alone does not mean that there are
    // textures.
    ASSERT_TRUE(create_low_detail_textures(terrain));
    EXPECT_TRUE(r.low.textures.empty());
}

TEST_F(LowDetailGround, ChangedGroundIsRefilledOnceTheReshadeIntervalHasPassed)
{
    remake(paint_framebuffer, false);
    GroundRender &r = *terrain.render;
    int n = terrain.side, col = n / 3, row = n / 3;
    int b = 0; // the first block holds the vertex
    // Column and row are the same number, so this one check covers both directions, and the
    // block's start serves for both below.
    ASSERT_LT(col, low_detail_start(0) + low_detail_max_size);
    int size = 0, c0 = low_detail_start(0);
    std::vector<uint8_t> before = texels_of(r.low.textures[b], &size);
    // Takes field coordinates and subtracts the block's start; the shading array further down is
    // indexed by field coordinates directly.
    auto texel = [&](const std::vector<uint8_t> &v, int c, int rw) {
        return &v[3 * ((size_t)(rw - c0) * size + (c - c0))];
    };

    int kept_lock = terrain.change_lock;
    terrain.change_lock = 0;
    float height = vertex_height(terrain, col, row);
    set_height(terrain, col, row, height + 6);
    const int interval = 3;
    set_reshade_interval(terrain, interval);
    // Counting starts from here, so with an interval of 3 the updates of frames 1 and 2 must leave
    // the texture alone and the third must refill it.
    r.low.counter = 0;
    for (int frame = 1; frame < interval; frame++) {
        update_low_detail(terrain);
        std::vector<uint8_t> now = texels_of(r.low.textures[b], &size);
        EXPECT_EQ(now, before) << "frame " << frame << ": not yet";
    }
    update_low_detail(terrain);
    std::vector<uint8_t> after = texels_of(r.low.textures[b], &size);
    int changed = 0;
    // A vertex's height also affects the shading of its neighbours, so the three by three square
    // around it is compared.
    for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++) {
            const uint8_t *a = texel(after, col + dc, row + dr), *o = texel(before, col + dc, row + dr);
            const uint8_t *s = &terrain.shading[3 * ((size_t)(row + dr) * n + col + dc)];
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(a[k], s[k]) << "the texel holds the new shading";
            changed += a[0] != o[0] || a[1] != o[1] || a[2] != o[2];
        }
    EXPECT_GT(changed, 0) << "a raised vertex shades its neighbours differently";
    // With tolerance 0 every differing texel of the block is counted, so equality with the count
    // from the nine means that none outside them moved.
    EXPECT_EQ(texels_off(before, after, 0), changed) << "nothing else changed";

    set_height(terrain, col, row, height);
    // With an interval of 0 a single update has to bring the old texels back exactly, which also
    // leaves the ground as later tests expect it.
    set_reshade_interval(terrain, 0);
    update_low_detail(terrain);
    EXPECT_EQ(texels_of(r.low.textures[b], &size), before);
    terrain.change_lock = kept_lock;
}

TEST_F(LowDetailGround, GpuPaintingFromTheLowDetailShadingMatchesTheCpu)
{
    GroundRender &r = *terrain.render;
    for (GroundPaintMethod m : {paint_copy, paint_framebuffer}) {
        SCOPED_TRACE(m);
        remake(m, false);
        paint_blocks();
        int size = r.texture_size, got = 0;
        std::vector<uint8_t> cpu(3 * (size_t)size * size);
        // The first and the last block, at opposite corners of the grid, cover both zero offsets
        // and the largest ones.
        for (int b : {0, r.block_side * r.block_side - 1}) {
            // With 4 blocks a side, block 15 gives column 3 and row 3, so its square starts at
            // three times the block's entries both ways.
            int bx = b % r.block_side, bz = b / r.block_side;
            paint_ground_square(terrain, r, bx * r.block_entries, bz * r.block_entries, r.block_entries, size,
                                cpu.data());
            std::vector<uint8_t> gpu = texels_of(r.blocks[b], &got);
            ASSERT_EQ(got, size);
            // A texel counts as off when a channel differs by more than 4; at a size of 256, fewer
            // than 327 may be.
            EXPECT_LT(texels_off(cpu, gpu, 4), size * size / 200) << "block " << b;
        }
        swap_frame(window);
    }
}

TEST_F(LowDetailGround, GroundNormalsArePaintedFromTheLowDetailNormals)
{
    if (!gl_caps.model_shaders)
        GTEST_SKIP() << "no shader programs on this driver";
    GroundRender &r = *terrain.render;
    // The CPU reference holds the ground's own normals only, so decals must stay out of the GPU's
    // painting for the two to match.
    console.hide_decals = true;
    for (GroundPaintMethod m : {paint_copy, paint_framebuffer}) {
        SCOPED_TRACE(m);
        remake(m, true);
        EXPECT_TRUE(r.low.normals);
        ASSERT_EQ(r.byte_normals.size(), 3 * (size_t)terrain.side * terrain.side);
        ASSERT_NE(terrain.normal_changed, nullptr);
        paint_blocks();
        int size = r.texture_size, got = 0;
        std::vector<uint8_t> cpu(3 * (size_t)size * size);
        paint_ground_normals(terrain, 0, 0, r.block_entries, size, cpu.data());
        std::vector<uint8_t> gpu = texels_of(r.block_normals[0], &got);
        ASSERT_EQ(got, size);
        EXPECT_LT(texels_off(cpu, gpu, 4), size * size / 200);
        swap_frame(window);
    }
    console.hide_decals = false;
}

// With ground shaders the decals' specular maps are painted into the ground's
// specular textures and their normal maps drawn into the normal textures by
// the "terrain_normals" program, turned into the ground's frame.
TEST_F(LowDetailGround, DecalsBringTheirNormalAndSpecularMapsWithGroundShaders)
{
    if (!gl_caps.model_shaders)
        GTEST_SKIP() << "no shader programs on this driver";
    GroundRender &r = *terrain.render;
    // Copied before the maps are loaded and the extra decal is added, to be put back at the end.
    std::vector<GroundDecal> kept = r.decals;
    gl_caps.ground_shaders = true;
    for (GroundDecal &d : r.decals)
        load_decal_maps(d);
    ASSERT_GE(r.decals.size(), 1u);
    const GroundDecal line = r.decals[0];
    EXPECT_NE(line.normal_texture, 0u);
    ASSERT_NE(line.specular_map, nullptr);
    // A large decal whose normals lie flat along its width, with the line's shine.
    const uint8_t sideways[4 * 4 * 4] = {
#define T 255, 128, 128, 255
        T, T, T, T, T, T, T, T, T,
        T, T, T, T, T, T, T
#undef T
    };
    float entry = terrain.tile_size, span = r.block_entries * entry;
    GroundDecal tilted = line;
    tilted.x = tilted.z = span * 1.5f; // the middle of block (1, 1)
    tilted.angle = 0, tilted.width = span / 4, tilted.length_factor = 1;
    tilted.normal_texture = upload_image(sideways, 4, 4, 4, texture_no_mipmaps);
    tilted.specular_map = line.specular_map; // shiny along the middle half of its length
    insert_decal(terrain, (int)r.decals.size(), tilted);

    // The decal is already in the list, so this one painting puts it into both the specular and
    // the normal textures.
    remake(paint_framebuffer, true);
    paint_blocks();
    int size = r.texture_size, got = 0;
    // Turns a world position into a block number and a byte offset in its texture. The decal's
    // centre at 1.5 spans gives block (1, 1), number 9 with 8 blocks a side; at a size of 256 its
    // texel is (128, 128), offset 3 * (128 * 256 + 128) = 98688.
    auto block_texel = [&](float wx, float wz, int *b) {
        int bx = (int)(wx / span), bz = (int)(wz / span);
        *b = bz * r.block_side + bx;
        int u = (int)((wx - bx * span) / span * size), v = (int)((wz - bz * span) / span * size);
        return 3 * (v * size + u);
    };
    // The decal shines where its specular map does; the ground beside it does not.
    int sb = 0, at = block_texel(tilted.x, tilted.z, &sb);
    std::vector<uint8_t> specular = texels_of(r.block_speculars[sb], &got);
    EXPECT_GT(specular[at], 40) << "the decal's specular map is painted";
    // This point lies one entry in from the corner of the same block, so the texels already read
    // still apply, and it is far outside a decal a quarter of a block wide.
    EXPECT_EQ(specular[block_texel(tilted.x - span / 2 + entry, tilted.z - span / 2 + entry, &sb)], 0)
        << "dull ground";

    int tb = 0, tat = block_texel(tilted.x, tilted.z, &tb);
    std::vector<uint8_t> normals = texels_of(r.block_normals[tb], &got);
    std::vector<uint8_t> plain(3 * (size_t)size * size);
    // The same block without decals, as the ground to compare with.
    paint_ground_normals(terrain, (tb % r.block_side) * r.block_entries, (tb / r.block_side) * r.block_entries,
                         r.block_entries, size, plain.data());
    int most = 0;
    // Channels 0 and 2 are the horizontal parts of the normal. Turning into the ground's frame
    // decides which of them moves, so the larger change counts; a flat normal pushes a channel
    // from about 128 towards 0 or 255.
    for (int k : {0, 2})
        most = std::max(most, std::abs(normals[tat + k] - plain[tat + k]));
    EXPECT_GT(most, 100) << "the decal's normals lie flat over the ground's";
    EXPECT_NEAR(normals[tat + 1], plain[tat + 1], 4) << "the lit fraction stays the ground's";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    swap_frame(window);

    glDeleteTextures(1, &tilted.normal_texture);
    // Restoring the list drops the added decal, and the region lists are made again only after
    // that, so that they match the decals in place.
    r.decals = kept;
    for (GroundDecal &d : r.decals)
        d.normal_texture = 0, d.specular_map = nullptr;
    decal_changed(terrain, 0, r.decals[0]); // the region lists again
}
