// The three ways painted ground texels reach a ground texture. The painting
// itself is the CPU's; the copy method draws the texels into the back buffer
// and copies them into the texture, the framebuffer method draws them
// straight into the texture. Both leave the viewport and matrices as they
// were; the frame drawn afterwards covers the back buffer.
#include <algorithm>
#include <vector>

#include "core/messages.h"
#include "render/gl_caps.h"
#include "render/terrain.h"

namespace
{

// Drawing the texels at the window's (or framebuffer's) origin, one to a pixel.
void draw_texels(int size, const uint8_t *rgb)
{
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPixelZoom(1, 1);
    glRasterPos2f(-1, -1);
    glDrawPixels(size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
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

} // namespace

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
