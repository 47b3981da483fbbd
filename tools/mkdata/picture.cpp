/*
 * Paints shapes and text into a byte raster held in memory, and computes the noise and colour
 * mixes that go into generated pictures. Discs, lines and glyphs are each reduced to a coverage
 * per pixel and handed to blend, which clips at the edges; solid fills go through set, which clips
 * too. Text takes its glyphs from FreeType faces that are opened once per path and shared by all
 * sizes. A font that can't be opened stops the builder.
 */
#include "tools/mkdata/picture.h"

#include <algorithm>
#include <cmath>
#include <ft2build.h>
#include <map>
#include FT_FREETYPE_H

Picture::Picture(int w, int h, int ch, Rgba c) : width(w), height(h), channels(ch), pixels((size_t)w * h * ch)
{
    fill_rect(0, 0, w, h, c);
}

void Picture::set(int x, int y, Rgba c)
{
    // at() checks no bounds, so this test is what lets shapes hang over the edge.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t *p = at(x, y);
    p[0] = c.r;
    // One-channel pictures keep only the red value as their grey level.
    if (channels >= 3)
        p[1] = c.g, p[2] = c.b;
    if (channels == 4)
        p[3] = c.a;
}

void Picture::blend(int x, int y, Rgba c, float k)
{
    if (x < 0 || y < 0 || x >= width || y >= height || k <= 0)
        return;
    // Coverage and the colour's own alpha multiply: coverage 0.5 at alpha 128 gives about 0.25.
    k = std::min(k, 1.0f) * c.a / 255.0f;
    uint8_t *p = at(x, y);
    uint8_t src[3] = {c.r, c.g, c.b};
    for (int i = 0; i < std::min(channels, 3); i++)
        p[i] = (uint8_t)std::lround(p[i] + (src[i] - p[i]) * k);
    // Alpha only moves towards 255: two half-covered blends over 0 give 128, then 192.
    if (channels == 4)
        p[3] = (uint8_t)std::lround(p[3] + (255 - p[3]) * k);
}

void Picture::fill_rect(int x0, int y0, int x1, int y1, Rgba c)
{
    // x1 and y1 are exclusive.
    for (int y = std::max(0, y0); y < std::min(height, y1); y++)
        for (int x = std::max(0, x0); x < std::min(width, x1); x++)
            set(x, y, c);
}

void Picture::disc(float cx, float cy, float r, Rgba c)
{
    for (int y = (int)(cy - r - 1); y <= (int)(cy + r + 1); y++)
        for (int x = (int)(cx - r - 1); x <= (int)(cx + r + 1); x++) {
            // Distances are taken from the pixel's centre. Coverage falls from 1 to 0 over one
            // pixel across the rim: with r = 3, a centre 3 away gets 0.5.
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            blend(x, y, c, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
        }
}

void Picture::line(float x0, float y0, float x1, float y1, float w, Rgba c)
{
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = (int)(std::min(y0, y1) - w - 1); y <= (int)(std::max(y0, y1) + w + 1); y++)
        for (int x = (int)(std::min(x0, x1) - w - 1); x <= (int)(std::max(x0, x1) + w + 1); x++) {
            float px = x + 0.5f, py = y + 0.5f;
            // Nearest point on the segment, as a fraction of its length. The clamp rounds the
            // ends; a zero-length line becomes a dot instead of dividing by zero.
            float t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f) : 0;
            float d = std::hypot(px - (x0 + dx * t), py - (y0 + dy * t));
            blend(x, y, c, std::clamp(w / 2 - d + 0.5f, 0.0f, 1.0f));
        }
}

static float lattice(int x, int y, int period, uint32_t seed)
{
    // % keeps the sign, so the second step is needed for negative cells: with period 8, -1 becomes
    // 7.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float value_noise(float x, float y, int period, uint32_t seed)
{
    // floor, not a cast, so that -0.25 lies in cell -1 at fraction 0.75.
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    float fx = x - ix, fy = y - iy;
    // Flattens the slope to zero at the cell borders, which would otherwise show as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    float c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float fractal_noise(float x, float y, int period, uint32_t seed, int octaves)
{
    float sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < octaves; o++) {
        sum += value_noise(x, y, period, seed + o) * amp;
        weight += amp;
        // The period doubles with the coordinates, so every octave still repeats over the caller's
        // original period.
        x *= 2, y *= 2, period *= 2, amp *= 0.5f;
    }
    // Four octaves weigh 1.875 together; dividing keeps the result in 0..1. At least one octave is
    // needed.
    return sum / weight;
}

Rgba mix(Rgba a, Rgba b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [t](uint8_t x, uint8_t y) { return (uint8_t)std::lround(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Rgba shade(Rgba c, float k)
{
    // Factors above 1 brighten, so the clamp matters: 200 * 1.5 stops at 255.
    auto s = [k](uint8_t x) { return (uint8_t)std::clamp((int)std::lround(x * k), 0, 255); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

const char *font_path(const char *file)
{
    // The returned pointer stays valid for the whole run, since map entries don't move and a
    // filled path isn't changed.
    static std::map<std::string, std::string> paths;
    std::string &p = paths[file];
    if (p.empty())
        p = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    return p.c_str();
}

namespace
{

FT_Library library()
{
    static FT_Library lib = nullptr;
    if (!lib && FT_Init_FreeType(&lib))
        data_fail("FreeType does not start");
    return lib;
}

// Debian splits the DejaVu family: the plain, mono and serif faces come with
// fonts-dejavu-core, the condensed and oblique ones with fonts-dejavu-extra.
const char *font_package(const std::string &file)
{
    bool extra = file.find("Condensed") != std::string::npos || file.find("Oblique") != std::string::npos ||
                 file.find("Italic") != std::string::npos || file.find("ExtraLight") != std::string::npos;
    return extra ? "fonts-dejavu-extra" : "fonts-dejavu-core";
}

FT_Face face(const char *file, int pixel_height)
{
    static std::map<std::string, FT_Face> faces;
    FT_Face &f = faces[file];
    if (!f && FT_New_Face(library(), file, 0, &f))
        data_fail("can't read the font %s (Debian package %s)", file, font_package(file));
    // Set on every call, because the shared face still has the size of its previous user.
    FT_Set_Pixel_Sizes(f, 0, pixel_height);
    return f;
}

} // namespace

GlyphBitmap render_glyph(const char *file, int pixel_height, unsigned code)
{
    FT_Face f = face(file, pixel_height);
    if (FT_Load_Char(f, code, FT_LOAD_RENDER))
        data_fail("font %s has no glyph %u", file, code);
    FT_GlyphSlot g = f->glyph;
    GlyphBitmap out;
    out.width = (int)g->bitmap.width;
    out.height = (int)g->bitmap.rows;
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    // FreeType counts advances in 64ths of a pixel: 640 is 10 pixels.
    out.advance = g->advance.x / 64.0f;
    out.coverage.resize((size_t)out.width * out.height);
    // Copied out because the next load reuses the slot; rows are stepped by pitch, which may
    // exceed the width.
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++)
            out.coverage[(size_t)y * out.width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
    return out;
}

float draw_text(Picture &p, const char *file, int px, float x, float y, const std::string &text, Rgba colour)
{
    float pen = x;
    // Each byte is taken as one character code, 0 to 255, so UTF-8 sequences are not decoded.
    for (unsigned char ch : text) {
        GlyphBitmap g = render_glyph(file, px, ch);
        // The pen keeps its fraction and only the placement is rounded, so errors don't add up.
        // top counts upwards from the baseline while y grows downwards: baseline 20 and top 9
        // start at row 11.
        int ox = (int)std::lround(pen) + g.left, oy = (int)std::lround(y) - g.top;
        for (int j = 0; j < g.height; j++)
            for (int i = 0; i < g.width; i++)
                p.blend(ox + i, oy + j, colour, g.coverage[(size_t)j * g.width + i] / 255.0f);
        pen += g.advance;
    }
    return pen - x;
}

float text_width(const char *file, int px, const std::string &text)
{
    // Sums the same advances as draw_text, so text can be measured before it is placed.
    float w = 0;
    for (unsigned char ch : text)
        w += render_glyph(file, px, ch).advance;
    return w;
}
