// Under a display (Xvfb): capabilities read from the real driver, the seven
// programs built by it, and a skinned triangle drawn where its bone puts it.
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/settings.h"
#include "platform/platform.h"
#include "render/gl_caps.h"
#include "render/shader.h"
#include "render/texture.h"

namespace
{

// Checks the renderer in two ways: the extension parsing on made-up strings, which needs no
// display, and the programs, skinning and textures on a live context. The drawing tests share one
// window and the global shader state, so each sets the state it relies on, draws a small white
// triangle, and reads single pixels back to see where it landed. They hand program 0 back at the
// end, and they skip when the programs have not been built.
constexpr int view_size = 64;

// One window and context for the whole binary: contexts are costly under Xvfb.
Window *window()
{
    // The lambda runs once, on the first call. A failed opening is remembered too, so every later
    // Gl test skips without trying again. The capabilities can be read only after the window has
    // brought a context.
    static Window *w = [] {
        Window *opened = open_window("Trialto render test", view_size, view_size, 24, 0, 16, 0, 0);
        if (opened)
            init_gl_caps();
        return opened;
    }();
    return w;
}

class Gl : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!window())
            GTEST_SKIP() << "no display";
        glViewport(0, 0, view_size, view_size);
    }
};

std::string lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (auto &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

} // namespace

TEST(Extensions, OnlyWholeWordsCount)
{
    EXPECT_TRUE(has_extension("GL_A GL_ARB_fragment_shader GL_B", "GL_ARB_fragment_shader"));
    EXPECT_TRUE(has_extension("GL_ARB_fragment_shader", "GL_ARB_fragment_shader"));
    // The wanted name is a prefix of a longer one here and a suffix of one in the next check; a
    // plain substring search would accept both.
    EXPECT_FALSE(has_extension("GL_ARB_fragment_shader_interlock GL_B", "GL_ARB_fragment_shader"));
    EXPECT_FALSE(has_extension("XGL_ARB_fragment_shader", "GL_ARB_fragment_shader"));
    EXPECT_FALSE(has_extension(nullptr, "GL_ARB_fragment_shader"));
}

TEST(Extensions, PrefixOnlyOrTwoUnitsMeanNoShaders)
{
    // The capabilities are global and the Gl tests read the driver's values from them, so they are
    // put back at the end.
    GlCaps saved = gl_caps;
    set_caps_from_strings("v", "r", "2.1 Mesa",
                          "GL_ARB_multitexture GL_ARB_fragment_shader_interlock GL_ARB_vertex_shader", 8);
    EXPECT_FALSE(gl_caps.fragment_shader);
    EXPECT_TRUE(gl_caps.vertex_shader);
    EXPECT_FALSE(gl_caps.shaders_possible);
    // Both shader extensions are present this time, so the two texture units alone must rule
    // shaders out.
    set_caps_from_strings("v", "r", "2.1", "GL_ARB_multitexture GL_ARB_fragment_shader GL_ARB_vertex_shader", 2);
    EXPECT_TRUE(gl_caps.fragment_shader);
    EXPECT_FALSE(gl_caps.shaders_possible);
    // Null strings, as glGetString returns on failure, must give the text "NULL" and one texture
    // unit rather than a crash.
    set_caps_from_strings(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_STREQ(gl_caps.vendor, "NULL");
    EXPECT_EQ(gl_caps.texture_units, 1);
    gl_caps = saved;
}

TEST_F(Gl, CapabilitiesComeFromTheDriver)
{
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    EXPECT_STRNE(gl_caps.vendor, "NULL");
    EXPECT_GE(gl_caps.major, 1);
    EXPECT_EQ(gl_caps.multitexture, has_extension(extensions, "GL_ARB_multitexture"));
    EXPECT_EQ(gl_caps.vertex_shader, has_extension(extensions, "GL_ARB_vertex_shader"));
    EXPECT_EQ(gl_caps.fragment_shader, has_extension(extensions, "GL_ARB_fragment_shader"));
    if (gl_caps.multitexture) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        EXPECT_EQ(gl_caps.texture_units, units);
    }
    EXPECT_NE(gl_ext.ActiveTextureARB, nullptr);
}

TEST_F(Gl, AllSevenProgramsBuildWithoutErrors)
{
    if (!gl_caps.shaders_possible)
        GTEST_SKIP() << "driver without shaders";
    // Builds only if the model shaders are not ready yet. Slot 0 stands for no program, so the
    // loop starts at 1.
    ASSERT_TRUE(gl_caps.model_shaders || build_programs());
    for (int slot = 1; slot < program_count; slot++) {
        EXPECT_NE(shader_state.programs[slot].program, 0u) << program_name(slot);
        EXPECT_EQ(lower(program_log(slot)).find("error"), std::string::npos) << program_name(slot) << ":\n"
                                                                             << program_log(slot);
        // rfind with position 0 can match only at the very start, so this checks that the source
        // begins with the define.
        EXPECT_EQ(std::string(vertex_source(slot)).rfind("#define MAX_BONE 10\n", 0), 0u);
    }
}

TEST_F(Gl, SelectingCountsOnlyRealSwitches)
{
    if (!shader_state.built)
        GTEST_SKIP() << "no programs";
    // Start from a known program, so that the count taken next does not depend on what an earlier
    // test left selected.
    select_program(0);
    int before = shader_state.switches;
    select_program(1);
    select_program(1);
    select_program(9);
    select_program(-1);
    select_program(0);
    // Only 0 to 1 and 1 to 0 count. Repeating 1 is no switch, and the out-of-range 9 and -1 are
    // ignored.
    EXPECT_EQ(shader_state.switches, before + 2);
    EXPECT_EQ(shader_state.current, 0);
}

namespace
{

// A white triangle around (x, y) in clip space, lit fully by ambient light,
// every vertex bound wholly to bone 0.
void draw_triangle(float x, float y)
{
    glBegin(GL_TRIANGLES);
    const float corners[3][2] = {{-0.15f, -0.15f}, {0.15f, -0.15f}, {0, 0.15f}};
    for (auto &c : corners) {
        // The attributes come before glVertex3f because that call emits the vertex with whatever
        // values are current.
        glNormal3f(0, 0, 1);
        gl_ext.MultiTexCoord2fARB(GL_TEXTURE0_ARB, 0.5f, 0.5f);
        gl_ext.MultiTexCoord4fARB(GL_TEXTURE1_ARB, 1, 0, 0, 0);
        gl_ext.MultiTexCoord4fARB(GL_TEXTURE2_ARB, 1, 0, 0, 0); // weights
        gl_ext.MultiTexCoord4fARB(GL_TEXTURE3_ARB, 0, 0, 0, 0); // bone numbers
        glVertex3f(x + c[0], y + c[1], 0);
    }
    glEnd();
}

void set_plain_state(unsigned texture)
{
    // Identity matrices make object coordinates equal clip coordinates. They must be loaded before
    // the light is placed, since GL transforms a light's position by the modelview matrix of that
    // moment.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // White ambient with black diffuse and specular keeps the brightness independent of the
    // normals, which the bones may turn. The direction's fourth component of 0 makes the light
    // directional.
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, direction[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glFogf(GL_FOG_DENSITY, 0);
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, texture);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Clip-space point to the red value of the pixel there.
int red_at(float x, float y)
{
    uint8_t rgba[4];
    glReadPixels((int)((x + 1) / 2 * view_size), (int)((y + 1) / 2 * view_size), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return rgba[0];
}

unsigned white_texture()
{
    uint8_t white[3] = {255, 255, 255};
    return upload_image(white, 1, 1, 3, texture_no_mipmaps);
}

} // namespace

TEST_F(Gl, SkinnedTriangleLandsWhereTheBoneSays)
{
    if (!shader_state.built)
        GTEST_SKIP() << "no programs";
    unsigned texture = white_texture();
    ASSERT_NE(texture, 0u);
    set_plain_state(texture);
    select_program(program_lit);
    // A quarter turn about z around (0.5, 0), then a move: the triangle built
    // at (0.5, -0.5) lands at R((0, -0.5)) + t = (0.5, 0) + (-0.4, 0.25) = (0.1, 0.25).
    const float centre[3] = {0.5f, 0, 0}, move[3] = {-0.4f, 0.25f, 0};
    const float rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}; // row major: (x, y) -> (-y, x)
    set_bones(1, centre, move, rotation);
    draw_triangle(0.5f, -0.5f);
    EXPECT_GT(red_at(0.1f, 0.25f), 200);
    // The place where it was built must stay dark, or the triangle was drawn without its bone.
    EXPECT_LT(red_at(0.5f, -0.5f), 30);

    set_plain_state(texture);
    set_bones(0, nullptr, nullptr, nullptr); // unskinned: drawn where it was built
    draw_triangle(0.5f, -0.5f);
    EXPECT_GT(red_at(0.5f, -0.5f), 200);
    EXPECT_LT(red_at(0.1f, 0.25f), 30);
    select_program(0);
    glFinish();
}

// The model programs come in two: with the skinning, and without it for the
// parts that have no bones. A rigid part drawn after a rider must not be bent
// by the rider's bones, and setting bones must bring the skinning back.
TEST_F(Gl, RigidVariantLeavesPartsWhereTheyWereBuilt)
{
    if (!shader_state.built)
        GTEST_SKIP() << "no programs";
    for (int slot = 1; slot < program_count; slot++)
        EXPECT_EQ(shader_state.rigid[slot].program != 0, slot <= program_norm_spec_lit) << program_name(slot);
    unsigned texture = white_texture();
    ASSERT_NE(texture, 0u);
    set_plain_state(texture);
    select_program(program_lit);
    EXPECT_FALSE(shader_state.skinning);
    const float centre[3] = {0.5f, 0, 0}, move[3] = {-0.4f, 0.25f, 0};
    const float rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    set_bones(1, centre, move, rotation);
    EXPECT_TRUE(shader_state.skinning);
    // Turns skinning off without clearing the bones, so the triangle must stay at (0.5, -0.5)
    // although a bone is still set.
    select_skinning(false);
    EXPECT_FALSE(shader_state.skinning);
    draw_triangle(0.5f, -0.5f);
    EXPECT_GT(red_at(0.5f, -0.5f), 200);
    EXPECT_LT(red_at(0.1f, 0.25f), 30);

    // This also clears the picture, so the bright pixel checked below can come only from the
    // second triangle.
    set_plain_state(texture);
    select_skinning(true); // the bones set before are still the skinning program's
    draw_triangle(0.5f, -0.5f);
    EXPECT_GT(red_at(0.1f, 0.25f), 200);
    select_program(0);
    glFinish();
}

TEST_F(Gl, UploadCountsTextureMemoryAndPlatesAreTextures)
{
    unsigned long before = texture_state.memory_used;
    // Room for the whole mipmap chain of a 4x4 RGB image: 48 bytes, then 12 for 2x2 and 3 for 1x1.
    // The memory counter must grow by exactly these 63.
    uint8_t pixels[4 * 4 * 3 + 2 * 2 * 3 + 3] = {};
    unsigned t = upload_image(pixels, 4, 4, 3, texture_hrepeat);
    ASSERT_NE(t, 0u);
    EXPECT_TRUE(glIsTexture(t));
    EXPECT_EQ(texture_state.memory_used - before, sizeof pixels);
    GLint wrap_s = 0, wrap_t = 0;
    // These queries read the bound texture, so they rely on upload_image leaving the new one
    // bound. Horizontal repeat must wrap in s and clamp in t.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(wrap_s, GL_REPEAT);
    EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);
    const float bg[3] = {1, 0, 0}, fg[3] = {1, 1, 1};
    EXPECT_NE(number_plate_texture(32, 16, "12", bg, fg), 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
