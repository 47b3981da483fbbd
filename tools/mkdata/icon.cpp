// The program's icon for desktop menus: a bike over a dirt hill under the
// sky, on a rounded square, drawn in code like the rest. The drawing is laid
// out on a 64-unit square and sampled afresh at every size, its edges
// softened by one pixel of the size drawn, so a large icon is as sharp as a
// small one.
#include "tools/mkdata/icon.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float layout = 64; // the drawing's units across

struct Rgba {
    float r, g, b, a;
};

// How far a point lies inside a disc, a ring or a stroke, in the drawing's
// units (negative outside).
float disc(float x, float y, float cx, float cy, float radius)
{
    return radius - std::hypot(x - cx, y - cy);
}

float ring(float x, float y, float cx, float cy, float radius, float width)
{
    return width / 2 - std::fabs(std::hypot(x - cx, y - cy) - radius);
}

// A stroke along the segment a-b.
float stroke(float x, float y, float ax, float ay, float bx, float by, float width)
{
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    float d = std::hypot(x - ax - t * dx, y - ay - t * dy);
    return width / 2 - d;
}

void over(Rgba &p, Rgba c, float coverage)
{
    p.r += (c.r - p.r) * coverage;
    p.g += (c.g - p.g) * coverage;
    p.b += (c.b - p.b) * coverage;
    p.a = std::max(p.a, coverage);
}

// The colour at a point of the drawing, for a size of `pixels_per_unit`
// pixels per unit: every edge is softened over one of those pixels.
Rgba pixel(float x, float y, float pixels_per_unit)
{
    auto cover = [&](float inside) { return std::clamp(inside * pixels_per_unit + 0.5f, 0.0f, 1.0f); };
    Rgba p{0, 0, 0, 0};
    // The rounded square: corners of radius 12.
    float qx = std::max(std::fabs(x - 32) - 20, 0.0f), qy = std::max(std::fabs(y - 32) - 20, 0.0f);
    float inside = cover(12 - std::hypot(qx, qy));
    if (inside <= 0)
        return p;
    float sky = y / layout;
    over(p, {0.2f + 0.3f * sky, 0.55f + 0.25f * sky, 0.85f, 1}, 1);
    float hill = 46 - 8 * std::exp(-((x - 30) * (x - 30)) / 200.0f);
    over(p, {0.45f, 0.3f, 0.16f}, cover(y - hill));
    const Rgba tyre{0.08f, 0.08f, 0.08f}, frame{0.85f, 0.12f, 0.1f}, rider{0.95f, 0.95f, 0.95f};
    float rear_x = 19, front_x = 44, wheel_y = 33;
    over(p, tyre, cover(ring(x, y, rear_x, wheel_y, 7, 3.5f)));
    over(p, tyre, cover(ring(x, y, front_x, wheel_y - 2, 7, 3.5f)));
    over(p, frame, cover(stroke(x, y, rear_x, wheel_y, 31, 24, 3)));
    over(p, frame, cover(stroke(x, y, 28, 22, 40, 21, 4)));
    over(p, frame, cover(stroke(x, y, 40, 18, front_x, wheel_y - 2, 2.5f)));
    over(p, rider, cover(stroke(x, y, 29, 20, 34, 11, 4)));
    over(p, rider, cover(disc(x, y, 35, 8, 3.5f)));
    over(p, rider, cover(stroke(x, y, 33, 13, 40, 17, 2.5f)));
    p.a = inside;
    return p;
}
} // namespace

const std::vector<int> &game_icon_sizes()
{
    static const std::vector<int> sizes{48, 64, 128, 256};
    return sizes;
}

Bytes game_icon_png(int size)
{
    float pixels_per_unit = size / layout;
    std::vector<uint8_t> rgba((size_t)size * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // The pixel's centre in the drawing's units.
            Rgba p = pixel((x + 0.5f) / pixels_per_unit, (y + 0.5f) / pixels_per_unit, pixels_per_unit);
            uint8_t *o = &rgba[((size_t)y * size + x) * 4];
            o[0] = (uint8_t)std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255);
            o[1] = (uint8_t)std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255);
            o[2] = (uint8_t)std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255);
            o[3] = (uint8_t)std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255);
        }
    return encode_png(size, size, 4, rgba.data());
}
