// Bitmap fonts and the layout of text set in them. A font is a picture whose
// glyphs sit in cells marked by a marker colour; reading it, measuring text
// and laying text out into quads needs no GL, so all of it runs headless.
// Drawing the quads is render/text.h.
#pragma once

#include <string>
#include <vector>

#include "formats/image.h"

inline constexpr int font_codes = 256;
// What a character the font lacks (a space among them) advances, in line heights.
inline constexpr float missing_glyph_advance = 2.0f / 3;

struct Glyph {
    float box[4];  // left, top, right, bottom texture coordinates
    float advance; // box width over box height; 0 when the font lacks the code
    bool present;
};

struct Font {
    unsigned texture; // 0 until uploaded
    Glyph glyphs[font_codes];
};

// The fonts the game loads at start-up.
enum FontId { font_text, font_numbers, font_numbers_condensed, font_count };
extern Font fonts[font_count];

// The glyph strings of the game's font pictures.
inline constexpr const char *number_glyphs = "0123456789";
std::string printable_glyphs(); // "!" to "~" in code order

// Finds the glyph cells: the top-left texel is the marker colour; a marker
// texel in the first row ends a cell, one in the first column ends a band of
// rows. Glyphs are taken in the order of `glyphs`, along each band and then on
// to the next. The marker texels are then painted over with their neighbours'
// colour, so they never show. False (font left empty) when the picture has no
// cell, or fewer cells than glyphs.
bool parse_font_image(Image *image, const char *glyphs, Font *font);

// Reads a font picture from the game data, finds its cells and uploads it.
// A missing file shows "Can't open font '...'"; false then and on a bad picture.
bool load_font(const char *name, const char *glyphs, Font *font);
void release_font(Font *font);

// Flags of text layout.
inline constexpr int text_no_escapes = 1;    // draw escape characters as glyphs (the font lacks them)
inline constexpr int text_background = 2;    // ESC [ 40..47 m picks the palette instead of 30..37
inline constexpr int text_ignore_colour = 4; // keep the caller's colour through every escape

struct TextColour {
    float r, g, b, a;
};

// The escape palette: 0..7 normal, 8..15 at full intensity.
TextColour palette_colour(int index);

// The colour state of an escape sequence run through text.
struct EscapeState {
    TextColour caller;
    int palette; // -1: the caller's colour
    bool bold;
};
EscapeState start_escapes(TextColour caller);
TextColour escape_colour(const EscapeState &state);
// `text` points at an ESC character; returns the first character after the
// sequence. Sequences ending in "m" change `state`; others are only skipped.
const char *apply_escape(const char *text, EscapeState *state, int flags);

// Advance of one character in line heights.
float glyph_advance(const Font &font, unsigned char code);

// Width of the text's last line, in line heights, escape sequences skipped.
float text_width(const Font &font, const char *text, int flags = 0);

// One glyph to draw, in the text frame: x to the right, y up, the first line
// spanning y 0 (top) to -1 (bottom).
struct TextQuad {
    float x0, y0, x1, y1;
    float s0, t0, s1, t1;
    TextColour colour;
};

// Lays the text out from the origin: a space advances like any missing glyph,
// a tab to the next multiple of eight spaces, carriage return to the line
// start, line feed to the next line down. Glyphs right of clip_right are left
// out, and one crossing it is cut there with its texture box.
void layout_text(const Font &font, TextColour colour, const char *text, int flags, std::vector<TextQuad> *quads,
                 float clip_right = 1e30f);
