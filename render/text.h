// Drawing over the scene: the view's extents, text frames whose unit is one
// line, text in the loaded fonts, filled rectangles and textured quads. Every
// call here draws in the current frame: x to the right, y up.
#pragma once

#include "render/font.h"

// Half-width and half-height of the view at distance 1 in front of the eye.
// The field of view is the horizontal angle of a 4:3 view: a wider window
// sees the same height and more at the sides.
struct ScreenExtents {
    float x, y;
};
ScreenExtents screen_extents(int width, int height, float fov);

// The extents of the last overlay set up.
extern ScreenExtents screen;

// The viewport and a projection spanning -X..X and -Y..Y, with depth, fog and
// lighting off and blending on, so the overlay covers the scene.
void begin_overlay(int width, int height, float fov);
void end_overlay();

// A frame whose unit is one text line, `lines` of them filling the screen
// height, with its origin at the top-left corner (line n starts at y = -n).
// Returns the frame's width in lines.
float text_mode(float lines);
// Back to the plain -X..X, -Y..Y frame.
void screen_mode();

void select_font(FontId font);
const Font &current_font();

// Text one unit high whose first line's top-left corner is (x, y). Draws
// nothing when the font is not loaded.
void draw_text(float x, float y, TextColour colour, const char *text, int flags = 0, float clip_right = 1e30f);
// First offset by (1/16, -1/16) in black at half alpha without colour codes, then normally.
void draw_text_shadow(float x, float y, TextColour colour, const char *text, int flags = 0);
// Centred between x0 and x1, or ending at x.
void draw_text_centred(float x0, float x1, float y, TextColour colour, const char *text, int flags = 0);
void draw_text_right(float x, float y, TextColour colour, const char *text, int flags = 0);
float current_text_width(const char *text, int flags = 0);

void fill_rect(TextColour colour, float x0, float y0, float x1, float y1);
// A texture on the rectangle (x0, y0)-(x1, y1), texture (s0, t0) at the first corner.
void draw_picture(unsigned texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                  TextColour colour = {1, 1, 1, 1});
