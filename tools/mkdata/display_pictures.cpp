// Fonts and the riding display's pictures. A font picture is one band of
// glyph cells: the top-left texel gives the marker colour; marker texels in
// the first row end each cell and the marker at the foot of the first column
// ends the band. Glyphs are white with their coverage as alpha.
#include <algorithm>
#include <cmath>

#include "tools/mkdata/output.h"
#include "tools/mkdata/picture.h"
#include "tools/mkdata/textures.h"

namespace
{

// Glyph texels are pure white and differ only in alpha, so none of them can be mistaken for this
// colour.
constexpr Rgba marker = {255, 0, 255, 255};

// Draws the glyphs left to right, one cell each. The picture holds no character codes, so the
// order of `glyphs` is the only tie between a cell and its character.
Bytes font_picture(const char *font_file, int pixel_height, const std::string &glyphs, int width, int height)
{
    // White even where transparent, so that filtering at a glyph's edge blends no dark fringe into
    // it.
    Picture p(width, height, 4, {255, 255, 255, 0});
    p.set(0, 0, marker);
    p.set(0, height - 1, marker);
    float ascent = pixel_height * 0.95f;
    int baseline = (int)std::lround(1 + (height - 2 - pixel_height * 1.18f) / 2 + ascent);
    int x = 1;
    for (unsigned char ch : glyphs) {
        GlyphBitmap g = render_glyph(font_file, pixel_height, ch);
        int cell = (int)std::lround(g.advance) + 2;
        // Ink can be wider than the advance. With advance 20.4, left 1 and width 22, the cell
        // grows from 22 to 25 texels.
        cell = std::max(cell, std::max(0, g.left) + g.width + 2);
        int ox = x + 1 + std::max(0, g.left) - std::max(0, -g.left);
        for (int j = 0; j < g.height; j++)
            for (int i = 0; i < g.width; i++) {
                int px = ox + i, py = baseline - g.top + j;
                // Keeps ink out of the marker rows, the cell's own first column and the next cell;
                // whatever falls outside is dropped.
                if (px > x && px < x + cell && py > 0 && py < height - 1)
                    p.set(px, py, {255, 255, 255, g.coverage[(size_t)j * g.width + i]});
            }
        x += cell;
        // The closing marker needs a column of its own, so x == width is already too far.
        if (x >= width)
            data_fail("font %s: %zu glyphs do not fit %d texels", font_file, glyphs.size(), width);
        p.set(x, 0, marker);
    }
    return p.png();
}

Bytes tach_picture()
{
    const int size = 256;
    const float c = size / 2.0f, pi = 3.14159265f;
    Picture p(size, size, 4, {0, 0, 0, 0});
    p.disc(c, c, 124, {200, 200, 205, 255});
    p.disc(c, c, 118, {18, 18, 22, 235});
    // Clockwise from straight up, over three quarters of a turn: 0 rpm lies at -135 degrees, 8000
    // at 0, 16000 at +135.
    auto angle = [pi](float rpm) { return (rpm / 16000 * 0.75f - 0.375f) * 2 * pi; };
    // Steps of 50 rpm are about 1.7 texels apart at the outer radius, close enough for the strokes
    // to merge into a solid red band.
    for (float rpm = 12000; rpm <= 16000; rpm += 50) {
        float a = angle(rpm);
        p.line(c + 104 * std::sin(a), c - 104 * std::cos(a), c + 114 * std::sin(a), c - 114 * std::cos(a), 3,
               {200, 20, 20, 255});
    }
    const char *font = font_path("DejaVuSans-Bold.ttf");
    // A tick every 500 rpm, drawn after the red band to stay visible on it; whole thousands reach
    // further in.
    for (int k = 0; k <= 32; k++) {
        float a = angle(k * 500.0f);
        float inner = k % 2 ? 104 : 96;
        p.line(c + inner * std::sin(a), c - inner * std::cos(a), c + 114 * std::sin(a), c - 114 * std::cos(a),
               k % 2 ? 2 : 4, {240, 240, 240, 255});
        // Every 2000 rpm gets a number in thousands: k = 12 is 6000 rpm, labelled 6.
        if (k % 4 == 0) {
            std::string label = strf("%d", k / 2);
            float w = text_width(font, 20, label);
            draw_text(p, font, 20, c + 78 * std::sin(a) - w / 2, c - 78 * std::cos(a) + 8, label, {240, 240, 240, 255});
        }
    }
    float w = text_width(font, 12, "x1000 rpm");
    draw_text(p, font, 12, c - w / 2, c + 70, "x1000 rpm", {180, 180, 180, 255});
    return p.png();
}

// Three by three cells, 85 texels apart, in reading order: g = 5 is centred on (212, 127) and
// shows 6. The last three cells hold a grey dash.
Bytes shifter_picture()
{
    Picture p(256, 256, 4, {0, 0, 0, 0});
    const char *font = font_path("DejaVuSans-Bold.ttf");
    for (int g = 0; g < 9; g++) {
        int cx = (g % 3) * 85 + 42, cy = (g / 3) * 85 + 42;
        p.disc((float)cx, (float)cy, 34, {10, 10, 12, 220});
        std::string label = g < 6 ? strf("%d", g + 1) : "-";
        float w = text_width(font, 52, label);
        draw_text(p, font, 52, cx - w / 2, cy + 19, label, g < 6 ? Rgba{250, 200, 30, 255} : Rgba{120, 120, 120, 255});
    }
    return p.png();
}

Bytes pitboard_picture()
{
    Picture p(256, 256, 4, {0, 0, 0, 0});
    p.fill_rect(8, 40, 248, 230, {230, 230, 230, 255});
    // Inset by 8 on each side, which leaves the lighter rectangle showing as a frame.
    p.fill_rect(16, 48, 240, 222, {20, 20, 24, 235});
    p.fill_rect(120, 228, 136, 256, {140, 140, 140, 255}); // the pole it hangs on
    return p.png();
}

Bytes title_picture()
{
    Picture p(512, 256, 3);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 512; x++) {
            float hill = 180 + 25 * std::sin(x / 60.0f) + 10 * std::sin(x / 23.0f + 1);
            Rgba sky = mix({40, 80, 160}, {230, 170, 90}, y / 200.0f);
            p.set(x, y, y > hill ? mix(Rgba{110, 75, 45}, Rgba{60, 40, 25}, (y - hill) / 60) : sky);
        }
    const char *font = font_path("DejaVuSans-BoldOblique.ttf");
    float w = text_width(font, 96, "TRIALTO");
    // The dark copy goes first, 4 texels right and down, to lie beneath the light one as its
    // shadow.
    draw_text(p, font, 96, 256 - w / 2 + 4, 134, "TRIALTO", {20, 20, 20});
    draw_text(p, font, 96, 256 - w / 2, 130, "TRIALTO", {250, 250, 245});
    const char *small = font_path("DejaVuSans-Bold.ttf");
    w = text_width(small, 22, "MOTOCROSS SIMULATOR");
    draw_text(p, small, 22, 256 - w / 2, 170, "MOTOCROSS SIMULATOR", {250, 200, 40});
    return p.png();
}

} // namespace

void add_display_pictures()
{
    std::string printable;
    // Printable ASCII without the space: 94 glyphs, the first cell being '!'.
    for (int c = 33; c <= 126; c++)
        printable += (char)c;
    add_member("font.png", font_picture(font_path("DejaVuSans-Bold.ttf"), 44, printable, 4096, 64));
    add_member("numbers.png", font_picture(font_path("DejaVuSans-Bold.ttf"), 104, "0123456789", 1024, 128));
    add_member("numbers-condensed.png",
               font_picture(font_path("DejaVuSansCondensed-Bold.ttf"), 104, "0123456789", 1024, 128));
    add_member("tach.png", tach_picture());
    add_member("shifter.png", shifter_picture());
    add_member("pitboard.png", pitboard_picture());
    add_member("title.png", title_picture());
}
