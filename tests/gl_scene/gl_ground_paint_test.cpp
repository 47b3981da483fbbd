// Under a display (Xvfb): the three ways of getting painted ground into its
// textures give the same texels and the same picture of the ground; and the
// methods the "Terrain Rendering Method" choices come to, with their limits.
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "gl_scene/scene_fixture.h"

// Checks the ways of getting painted ground into textures: first the table from choice to method
// and the size limits, then the methods against each other. The second test paints one block on
// the CPU as the reference, uploads it with each method in turn and reads the texels back, then
// redraws the whole ground and keeps a frame. The methods share the renderer's method field, which
// is put back at the end.
TEST_F(SceneOnGameData, PaintingMethodsFollowTheChoiceAndItsFallbacks)
{
    // Without framebuffers, choices 2 and 4 fall back to copying, while choice 0 does not depend
    // on them.
    struct Case {
        int choice;
        bool framebuffers;
        GroundPaintMethod method;
    } cases[] = {
        {0, true, paint_sub_image}, {1, true, paint_copy},       {2, true, paint_framebuffer},
        {2, false, paint_copy},     {3, true, paint_copy},       {4, true, paint_framebuffer},
        {4, false, paint_copy},     {0, false, paint_sub_image},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paint_method_for(c.choice, c.framebuffers), c.method) << c.choice << " " << c.framebuffers;
    EXPECT_EQ(paint_size_limit(paint_sub_image), 256);
    EXPECT_EQ(paint_size_limit(paint_copy), 256);
    EXPECT_GT(paint_size_limit(paint_framebuffer), 256);
}

TEST_F(SceneOnGameData, EveryPaintingMethodDrawsTheSameGround)
{
    GroundRender &r = *terrain.render;
    GroundPaintMethod kept = r.method;
    int size = r.texture_size;
    std::vector<uint8_t> painted(3 * size * size), back(3 * size * size);
    paint_ground_square(terrain, r, 0, 0, r.block_entries, size, painted.data());
    std::vector<Frame> frames;
    for (GroundPaintMethod m : {paint_sub_image, paint_copy, paint_framebuffer}) {
        SCOPED_TRACE(m);
        r.method = m;
        int w = 0, h = 0;
        ASSERT_TRUE(begin_frame(window, &w, &h));
        glViewport(0, 0, w, h);
        upload_ground_texture(r, r.blocks[0], painted.data());
        glBindTexture(GL_TEXTURE_2D, r.blocks[0]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
        swap_frame(window);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        int off = 0;
        for (size_t i = 0; i < back.size(); i++)
            off += std::abs(back[i] - painted[i]) > 2;
        EXPECT_EQ(off, 0) << "texels differ from the painting";
        // The upload above touched block 0 only, so everything is repainted for the frame to show
        // this method.
        repaint_all_ground(terrain);
        frames.push_back(draw(false));
        swap_frame(window);
    }
    r.method = kept;
    repaint_all_ground(terrain);
    for (size_t k = 1; k < frames.size(); k++) {
        int differ = 0;
        for (int y = 0; y < view_height; y++)
            for (int x = 0; x < view_width; x++)
                differ += !near_colour(frames[0].at(x, y), frames[k].at(x, y), 6);
        // For 256 by 144 pixels, fewer than 368 may differ from the first method's frame.
        EXPECT_LT(differ, view_width * view_height / 100) << "method " << k;
    }
}
