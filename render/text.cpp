// The GL side of text and of the flat pictures drawn over the scene.
#include "render/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/gl_caps.h"
#include "render/shader.h"

// Lays a flat coordinate frame over the scene and draws text, rectangles and pictures in it with
// immediate-mode GL. begin_overlay opens the frame and stores the view's extents in `screen`;
// text_mode and screen_mode then swap just the modelview matrix, the former scaling by those
// extents, and end_overlay closes it. A string goes through draw_text, which lays it out at the
// origin in the selected font and has draw_quads shift it into place. The font stays selected
// until the next select_font.
ScreenExtents screen = {1, 0.75f};

namespace
{

// Glyphs go to GL in batches of this many quads.
constexpr int glyph_batch = 256;

FontId selected_font = font_text;

void draw_quads(const Font &font, const std::vector<TextQuad> &quads, float dx, float dy)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font.texture);
    // 600 glyphs go out as batches of 256, 256 and 88; an empty list draws nothing.
    for (size_t first = 0; first < quads.size(); first += glyph_batch) {
        size_t last = std::min(quads.size(), first + glyph_batch);
        glBegin(GL_QUADS);
        for (size_t i = first; i < last; i++) {
            const TextQuad &q = quads[i];
            glColor4f(q.colour.r, q.colour.g, q.colour.b, q.colour.a);
            glTexCoord2f(q.s0, q.t1);
            glVertex2f(q.x0 + dx, q.y1 + dy);
            glTexCoord2f(q.s1, q.t1);
            glVertex2f(q.x1 + dx, q.y1 + dy);
            glTexCoord2f(q.s1, q.t0);
            glVertex2f(q.x1 + dx, q.y0 + dy);
            glTexCoord2f(q.s0, q.t0);
            glVertex2f(q.x0 + dx, q.y0 + dy);
        }
        glEnd();
    }
}

} // namespace

ScreenExtents screen_extents(int width, int height, float fov)
{
    // A window of zero height counts as 4:3, which avoids the division by zero.
    float aspect = height > 0 ? (float)width / (float)height : 4.0f / 3;
    // The angle is in degrees, and pi/360 turns it into half the angle in radians, so 90 gives t =
    // 1.
    float t = std::tan(fov * (float)M_PI / 360);
    // With t = 1 a 16:9 window yields 1.33 by 0.75. A 5:4 window takes the other path and yields 1
    // by 0.8, keeping the width and gaining height.
    if (aspect > 4.0f / 3)
        return {aspect * 0.75f * t, 0.75f * t};
    return {t, t / aspect};
}

void begin_overlay(int width, int height, float fov)
{
    screen = screen_extents(width, height, fov);
    select_program(program_fixed);
    // Must be matched by the pop in end_overlay. The viewport and the matrices are not in these
    // groups, so they keep what is set below.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-screen.x, screen.x, -screen.y, screen.y, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Modulating multiplies each texel by the current colour, which is how glyphs and pictures get
    // their tint and alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void end_overlay()
{
    glDepthMask(GL_TRUE);
    glPopAttrib();
    // The current colour is not among the pushed groups, so the last tint would carry over into
    // later drawing without this.
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

float text_mode(float lines)
{
    // With screen.y = 0.75 and 25 lines a unit is 0.06; with screen.x = 1 the returned width is
    // then 33.3 lines.
    float unit = 2 * screen.y / lines;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-screen.x, screen.y, 0);
    glScalef(unit, unit, 1);
    return 2 * screen.x / unit;
}

void screen_mode()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void select_font(FontId font)
{
    selected_font = font;
}

const Font &current_font()
{
    return fonts[selected_font];
}

void draw_text(float x, float y, TextColour colour, const char *text, int flags, float clip_right)
{
    const Font &font = current_font();
    if (!font.texture || !text)
        return;
    std::vector<TextQuad> quads;
    // Layout starts at x = 0, so the clip edge is made relative to the text's start.
    layout_text(font, colour, text, flags, &quads, clip_right - x);
    draw_quads(font, quads, x, y);
}

void draw_text_shadow(float x, float y, TextColour colour, const char *text, int flags)
{
    // The shadow goes first because depth testing is off in an overlay and later quads cover
    // earlier ones.
    draw_text(x + 1.0f / 16, y - 1.0f / 16, {0, 0, 0, colour.a * 0.5f}, text, flags | text_ignore_colour);
    draw_text(x, y, colour, text, flags);
}

float current_text_width(const char *text, int flags)
{
    return text_width(current_font(), text, flags);
}

void draw_text_centred(float x0, float x1, float y, TextColour colour, const char *text, int flags)
{
    draw_text((x0 + x1 - current_text_width(text, flags)) / 2, y, colour, text, flags);
}

void draw_text_right(float x, float y, TextColour colour, const char *text, int flags)
{
    draw_text(x - current_text_width(text, flags), y, colour, text, flags);
}

void fill_rect(TextColour colour, float x0, float y0, float x1, float y1)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void draw_picture(unsigned texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                  TextColour colour)
{
    if (!texture)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
}
