// The three ways painted ground texels reach a ground texture. The painting
// itself is the CPU's; the copy method draws the texels into the back buffer
// and copies them into the texture, the framebuffer method draws them
// straight into the texture. Both leave the viewport and matrices as they
// were; the frame drawn afterwards covers the back buffer.
#include <algorithm>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "render/gl_caps.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{

// Plain fixed-function drawing into the corner of the target, one pixel a
// texel and clip space -1..1 over the texture, whatever the frame left
// current (a program, other texture units, a texture matrix). Returns the
// program to select again afterwards.
int plain_begin(int size)
{
    int program = shader_state.current;
    select_program(program_fixed);
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_TEXTURE_BIT |
                 GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    if (gl_ext.ActiveTextureARB) {
        for (int unit = 1; unit < std::min(gl_caps.texture_units, 4); unit++) {
            gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glDisable(GL_TEXTURE_2D);
        }
        gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, size, size);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    return program;
}

void plain_end(int program)
{
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    select_program(program);
}

void texels_at_origin(int size, const uint8_t *rgb)
{
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2f(-1, -1);
    glDrawPixels(size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

// Drawing the texels at the window's (or framebuffer's) origin, one to a pixel.
void draw_texels(int size, const uint8_t *rgb)
{
    int program = plain_begin(size);
    texels_at_origin(size, rgb);
    plain_end(program);
}

// The smaller levels from the painted texels, by sub-image.
void upload_mips(const GroundRender &r, unsigned texture, const uint8_t *rgb)
{
    if (!r.mipmaps)
        return;
    int size = r.texture_size;
    std::vector<uint8_t> a(rgb, rgb + 3 * size * size), b;
    glBindTexture(GL_TEXTURE_2D, texture);
    for (int level = 1; size > 1; level++) {
        int half = size / 2;
        b.assign(3 * half * half, 0);
        for (int y = 0; y < half; y++)
            for (int x = 0; x < half; x++)
                for (int k = 0; k < 3; k++) {
                    const uint8_t *p = a.data() + 3 * (2 * y * size + 2 * x) + k;
                    b[3 * (y * half + x) + k] = (uint8_t)((p[0] + p[3] + p[3 * size] + p[3 * size + 3] + 2) / 4);
                }
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, half, half, GL_RGB, GL_UNSIGNED_BYTE, b.data());
        a.swap(b);
        size = half;
    }
}

void upload_by_copy(GroundRender &r, unsigned texture, const uint8_t *rgb)
{
    // The window must hold the whole texture; a smaller one gets the sub-image.
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    if (view[2] < r.texture_size || view[3] < r.texture_size) {
        upload_levels(r, texture, rgb, false);
        return;
    }
    draw_texels(r.texture_size, rgb);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, r.texture_size, r.texture_size);
    upload_mips(r, texture, rgb);
}

void upload_by_framebuffer(GroundRender &r, unsigned texture, const uint8_t *rgb)
{
    if (!r.framebuffer)
        gl_ext.GenFramebuffersEXT(1, &r.framebuffer);
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, r.framebuffer);
    gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    GLenum status = gl_ext.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        draw_texels(r.texture_size, rgb);
    else
        show_message("Framebuffer error %x", (unsigned)status);
    gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    upload_mips(r, texture, rgb);
}

// Drawing into a ground texture on the GPU: the back buffer's corner (then
// copied) or the texture itself through the framebuffer object, one pixel a
// texel, with clip space -1..1 over the whole texture.
bool begin_target(GroundRender &r, unsigned texture)
{
    if (r.method == paint_framebuffer) {
        if (!r.framebuffer)
            gl_ext.GenFramebuffersEXT(1, &r.framebuffer);
        gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, r.framebuffer);
        gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        GLenum status = gl_ext.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            show_message("Framebuffer error %x", (unsigned)status);
            gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
            gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            return false;
        }
    }
    r.saved_program = plain_begin(r.texture_size);
    return true;
}

void end_target(GroundRender &r, unsigned texture)
{
    plain_end(r.saved_program);
    if (r.method == paint_framebuffer) {
        gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, r.texture_size, r.texture_size);
    }
    if (!r.mipmaps)
        return;
    // The smaller levels from what was drawn.
    std::vector<uint8_t> level0(3 * (size_t)r.texture_size * r.texture_size);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level0.data());
    upload_mips(r, texture, level0.data());
}

// The low-detail image over the whole target, filtered between the vertices.
void low_detail_quad(const LowDetailArea &a)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, a.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(a.s0, a.t0);
    glVertex2f(-1, -1);
    glTexCoord2f(a.s1, a.t0);
    glVertex2f(1, -1);
    glTexCoord2f(a.s1, a.t1);
    glVertex2f(1, 1);
    glTexCoord2f(a.s0, a.t1);
    glVertex2f(-1, 1);
    glEnd();
}

// A decal's normal map turned into the ground's frame: the decal's rectangle
// in the target's clip space, texture matrix 1 taking it to the low-detail
// image beneath.
void decal_normal_quads(const Terrain &t, const GroundRender &r, int x, int z, int s, const LowDetailArea &a)
{
    float entry = t.tile_size, x0 = x * entry, z0 = z * entry, span = s * entry;
    bool any = false;
    for (const GroundDecal &d : r.decals) {
        if (!d.normal_texture)
            continue;
        float bx0, bz0, bx1, bz1;
        decal_bounds(d, &bx0, &bz0, &bx1, &bz1);
        if (bx1 <= x0 || bx0 >= x0 + span || bz1 <= z0 || bz0 >= z0 + span)
            continue;
        if (!any) {
            any = true;
            select_program(program_terrain_normals);
            bind_texture_unit(GL_TEXTURE1_ARB, a.texture);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glTranslatef((a.s0 + a.s1) / 2, (a.t0 + a.t1) / 2, 0);
            glScalef((a.s1 - a.s0) / 2, (a.t1 - a.t0) / 2, 1);
            glMatrixMode(GL_MODELVIEW);
            gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glBindTexture(GL_TEXTURE_2D, d.normal_texture);
        float length = d.width * d.length_factor;
        glBegin(GL_QUADS);
        for (int corner = 0; corner < 4; corner++) {
            float across = (corner == 1 || corner == 2) ? 1.0f : 0.0f, along = corner >= 2 ? 1.0f : 0.0f;
            float wx = d.x + (across - 0.5f) * d.width * d.sin_a + (along - 0.5f) * length * d.cos_a;
            float wz = d.z + (across - 0.5f) * d.width * d.cos_a - (along - 0.5f) * length * d.sin_a;
            glTexCoord2f(across, along);
            glVertex2f(-1 + 2 * (wx - x0) / span, -1 + 2 * (wz - z0) / span);
        }
        glEnd();
    }
    if (!any)
        return;
    select_program(program_fixed);
    gl_ext.ActiveTextureARB(GL_TEXTURE1_ARB);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
}

} // namespace

bool gpu_paint_ready(const GroundRender &r)
{
    if (r.method == paint_framebuffer)
        return true;
    if (r.method != paint_copy)
        return false;
    // The window must hold the whole texture.
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    return view[2] >= r.texture_size && view[3] >= r.texture_size;
}

void paint_shaded_on_gpu(GroundRender &r, unsigned texture, const uint8_t *rgb, const LowDetailArea &area)
{
    if (!begin_target(r, texture))
        return;
    texels_at_origin(r.texture_size, rgb);
    // Shading is stored at half intensity: source x destination twice over.
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    low_detail_quad(area);
    end_target(r, texture);
}

void paint_normals_on_gpu(const Terrain &t, GroundRender &r, unsigned texture, int x, int z, int s,
                          const LowDetailArea &area)
{
    if (!begin_target(r, texture))
        return;
    low_detail_quad(area);
    if (gl_caps.ground_shaders && gl_ext.ActiveTextureARB && !console.hide_decals)
        decal_normal_quads(t, r, x, z, s, area);
    end_target(r, texture);
}

GroundPaintMethod paint_method_for(int render_texture, bool framebuffers)
{
    switch (render_texture) {
    case 1: // "Hardware/Copy"
    case 3: // "Shaders/Copy"
        return paint_copy;
    case 2: // "Hardware/Direct"
    case 4: // "Shaders/Direct"
        return framebuffers ? paint_framebuffer : paint_copy;
    default: // "Software"
        return paint_sub_image;
    }
}

int paint_size_limit(GroundPaintMethod m)
{
    return m == paint_framebuffer ? 1024 : 256;
}

void upload_ground_texture(GroundRender &r, unsigned texture, const uint8_t *rgb)
{
    switch (r.method) {
    case paint_copy:
        upload_by_copy(r, texture, rgb);
        break;
    case paint_framebuffer:
        upload_by_framebuffer(r, texture, rgb);
        break;
    default:
        upload_levels(r, texture, rgb, false);
        break;
    }
}
