// A small painter for the generated pictures: fills, value noise, discs,
// lines and text rendered with FreeType from the DejaVu fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/output.h"

struct Rgba {
    uint8_t r, g, b, a = 255;
};

struct Picture {
    int width = 0, height = 0, channels = 3;
    std::vector<uint8_t> pixels;

    Picture(int w, int h, int ch, Rgba fill = {0, 0, 0, 0});
    uint8_t *at(int x, int y) { return &pixels[((size_t)y * width + x) * channels]; }
    void set(int x, int y, Rgba c);
    // Blends c over the pixel by coverage 0..1 (alpha accumulates for RGBA).
    void blend(int x, int y, Rgba c, float coverage);
    void fill_rect(int x0, int y0, int x1, int y1, Rgba c);
    void disc(float cx, float cy, float r, Rgba c);
    void line(float x0, float y0, float x1, float y1, float width, Rgba c);
    Bytes png(const std::string &info = "") const { return encode_png(width, height, channels, pixels.data(), info); }
};

// Smooth value noise in 0..1, repeating every `period` cells.
float value_noise(float x, float y, int period, uint32_t seed);
// Noise summed over octaves, 0..1.
float fractal_noise(float x, float y, int period, uint32_t seed, int octaves = 4);
Rgba mix(Rgba a, Rgba b, float t);
Rgba shade(Rgba c, float k);

// FreeType text. Fonts are files under /usr/share/fonts/truetype/dejavu/.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0; // offset of the bitmap from the pen on the baseline
    float advance = 0;
    std::vector<uint8_t> coverage;
};
GlyphBitmap render_glyph(const char *font_file, int pixel_height, unsigned code);
// Draws text with its baseline at y, starting at x; returns the width.
float draw_text(Picture &p, const char *font_file, int pixel_height, float x, float y, const std::string &text,
                Rgba colour);
float text_width(const char *font_file, int pixel_height, const std::string &text);
const char *font_path(const char *file);
