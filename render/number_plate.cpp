// Number plates: the rider's number drawn into a small RGBA texture. Until the
// HUD fonts exist the glyphs come from a built-in 5x7 digit font; a plate
// only ever shows numbers, so that covers what bikes need.
#include <algorithm>
#include <cstring>
#include <string>

#include "render/texture.h"

namespace
{

// Rows top to bottom, bit 4 the leftmost column.
const uint8_t digit_rows[10][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},
};
constexpr int glyph_columns = 5, glyph_rows = 7, glyph_advance = 6; // one blank column between glyphs

// ESC, an optional "[", parameters, and a final character from "@" to "~".
std::string strip_escapes(const char *text)
{
    std::string out;
    for (const char *p = text; *p; p++) {
        if (*p != 27) {
            out += *p;
            continue;
        }
        p++;
        if (*p == '[')
            p++;
        while (*p && !(*p >= '@' && *p <= '~'))
            p++;
        if (!*p)
            break;
    }
    return out;
}

bool glyph_set(char ch, int column, int row)
{
    if (ch < '0' || ch > '9' || column < 0 || column >= glyph_columns || row < 0 || row >= glyph_rows)
        return false;
    return digit_rows[ch - '0'][row] >> (glyph_columns - 1 - column) & 1;
}

// Coverage 0..255 of each texel, 4x4 samples per texel.
std::vector<uint8_t> text_coverage(int width, int height, const std::string &text)
{
    std::vector<uint8_t> coverage((size_t)width * height, 0);
    if (text.empty())
        return coverage;
    float cell = height * 0.75f / glyph_rows; // texels per font row
    float cell_x = cell;
    float text_width = (text.size() * glyph_advance - 1) * cell_x;
    // Wide numbers are drawn condensed instead of spilling off the plate.
    if (text_width > width * 9.0f / 8.0f || text_width > width) {
        cell_x = width * 0.95f / (text.size() * glyph_advance - 1);
        text_width = (text.size() * glyph_advance - 1) * cell_x;
    }
    float left = (width - text_width) / 2, top = (height - glyph_rows * cell) / 2;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) {
                    float fx = (x + (sx + 0.5f) / 4 - left) / cell_x, fy = (y + (sy + 0.5f) / 4 - top) / cell;
                    if (fx < 0 || fy < 0)
                        continue;
                    int glyph = (int)fx / glyph_advance;
                    if (glyph < (int)text.size() && glyph_set(text[glyph], (int)fx % glyph_advance, (int)fy))
                        hits++;
                }
            coverage[(size_t)y * width + x] = (uint8_t)(hits * 255 / 16);
        }
    return coverage;
}

uint8_t blend(float background, float foreground, int coverage)
{
    float b = std::clamp(background, 0.0f, 1.0f) * 255, f = std::clamp(foreground, 0.0f, 1.0f) * 255;
    return (uint8_t)(b + (f - b) * coverage / 255 + 0.5f);
}

// Transparent outermost rows and columns keep clamped sampling from smearing
// the plate's colour beyond its edge.
void clear_border(uint8_t *level, int w, int h)
{
    for (int x = 0; x < w; x++) {
        level[(size_t)x * 4 + 3] = 0;
        level[((size_t)(h - 1) * w + x) * 4 + 3] = 0;
    }
    for (int y = 0; y < h; y++) {
        level[(size_t)y * w * 4 + 3] = 0;
        level[((size_t)y * w + w - 1) * 4 + 3] = 0;
    }
}

} // namespace

void render_number_plate(Image *image, int width, int height, const char *text, const float background[3],
                         const float foreground[3])
{
    *image = Image{};
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return;
    image->width = width;
    image->height = height;
    image->channels = 4;
    image->pixels.resize((size_t)width * height * 4);
    std::vector<uint8_t> coverage = text_coverage(width, height, strip_escapes(text ? text : ""));
    for (size_t i = 0; i < coverage.size(); i++) {
        uint8_t *p = &image->pixels[i * 4];
        for (int c = 0; c < 3; c++)
            p[c] = blend(background[c], foreground[c], coverage[i]);
        p[3] = coverage[i];
    }
    build_mip_chain(image);
    for (int i = 0; i < mip_level_count(width, height); i++)
        clear_border(image->pixels.data() + mip_level_offset(width, height, 4, i), std::max(1, width >> i),
                     std::max(1, height >> i));
}

unsigned number_plate_texture(int width, int height, const char *text, const float background[3],
                              const float foreground[3])
{
    Image image;
    render_number_plate(&image, width, height, text, background, foreground);
    if (image.pixels.empty())
        return 0;
    return upload_image(image.pixels.data(), width, height, 4, 0);
}
