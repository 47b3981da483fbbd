// Under a display (Xvfb): with ground shaders the ground's colour textures are
// painted without the shading and lit by the "terrain" program from normal
// textures painted beside them; the ground looks about as bright as with the
// baked shading, and no placeholder is left in view.
#include <cstdlib>
#include <gtest/gtest.h>

#include "formats/image.h"
#include "gl_scene/scene_fixture.h"

namespace
{

double ground_brightness(const Frame &f)
{
    double sum = 0;
    int n = 0;
    for (int y = view_height * 3 / 4; y < view_height; y++)
        for (int x = 0; x < view_width; x++, n++) {
            Rgb p = f.at(x, y);
            sum += p.r + p.g + p.b;
        }
    return sum / n;
}

} // namespace

TEST_F(SceneOnGameData, GroundShadersLightTheGroundFromItsNormals)
{
    if (!gl_caps.model_shaders)
        GTEST_SKIP() << "no shader programs on this driver";
    GroundRender &r = *terrain.render;
    Frame baked = draw(false);
    swap_frame(window);

    bool kept = gl_caps.ground_shaders;
    gl_caps.ground_shaders = true;
    delete_ground_textures(r);
    ASSERT_TRUE(create_ground_textures(terrain));
    EXPECT_TRUE(r.shaders);
    ASSERT_NE(r.block_normals, nullptr);
    draw(false); // the rings are painted on the first frame
    swap_frame(window);
    Frame lit = draw(false);
    swap_frame(window);
    if (const char *png = getenv("TRIALTO_GROUND_PNG"))
        write_png_rgb(png, view_width, view_height, lit.rows.data());
    // The normal texture of a block holds normals near straight up and a lit fraction.
    std::vector<uint8_t> normals(3 * r.texture_size * r.texture_size);
    glBindTexture(GL_TEXTURE_2D, r.block_normals[0]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, normals.data());
    EXPECT_NEAR(normals[0], 128, 40);
    EXPECT_NEAR(normals[2], 128, 40);
    EXPECT_GT(normals[1], 0);

    gl_caps.ground_shaders = kept;
    delete_ground_textures(r);
    ASSERT_TRUE(create_ground_textures(terrain));
    EXPECT_FALSE(r.shaders);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    double a = ground_brightness(baked), b = ground_brightness(lit);
    EXPECT_GT(b, 60) << "the ground is drawn";
    EXPECT_NEAR(b / a, 1, 0.35) << a << " " << b;
}
