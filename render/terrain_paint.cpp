// Painting a ground texture on the CPU: each tile-map entry shows its
// surface's picture (without the picture's outer sixteenth, which is margin so
// that neighbouring pictures do not bleed into each other), multiplied by the
// shading interpolated between the vertices.
#include <algorithm>
#include <cmath>

#include "formats/image.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{

// The mip level whose step is at most one picture texel per output texel.
int mip_level_for(const Image &p, float step)
{
    int level = 0, last = p.has_mips ? mip_level_count(p.width, p.height) - 1 : 0;
    while (level < last && step > 1) {
        step *= 0.5f;
        level++;
    }
    return level;
}

struct Picture {
    const uint8_t *pixels;
    int width, height, channels;
};

Picture picture_level(const Image &p, int level)
{
    return {p.pixels.data() + mip_level_offset(p.width, p.height, p.channels, level), std::max(1, p.width >> level),
            std::max(1, p.height >> level), p.channels};
}

// Shading (half intensity) at fractional vertex coordinates.
void shading_at(const Terrain &t, float col, float row, float out[3])
{
    int c = std::clamp((int)col, 0, t.side - 2), r = std::clamp((int)row, 0, t.side - 2);
    float fc = std::clamp(col - c, 0.0f, 1.0f), fr = std::clamp(row - r, 0.0f, 1.0f);
    const uint8_t *s00 = t.shading + 3 * (r * t.side + c), *s10 = s00 + 3;
    const uint8_t *s01 = s00 + 3 * t.side, *s11 = s01 + 3;
    for (int k = 0; k < 3; k++) {
        float top = s00[k] + (s10[k] - s00[k]) * fc, bottom = s01[k] + (s11[k] - s01[k]) * fc;
        out[k] = top + (bottom - top) * fr;
    }
}

} // namespace

void paint_ground_square(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *out)
{
    float entries_per_texel = (float)s / size;
    // Picture levels chosen once per surface for this square.
    std::vector<Picture> levels(r.pictures.size());
    for (size_t i = 0; i < r.pictures.size(); i++)
        if (r.pictures[i]) {
            const Image &p = *r.pictures[i];
            levels[i] = picture_level(p, mip_level_for(p, p.width * 0.875f * entries_per_texel));
        }
    for (int v = 0; v < size; v++) {
        float ez = z + (v + 0.5f) * entries_per_texel;
        int tz = std::clamp((int)ez, 0, t.tiles_per_side - 1);
        for (int u = 0; u < size; u++) {
            float ex = x + (u + 0.5f) * entries_per_texel;
            int tx = std::clamp((int)ex, 0, t.tiles_per_side - 1);
            int surface = t.tile_map ? t.tile_map[tz * t.tiles_per_side + tx] : 0;
            uint8_t colour[3] = {128, 128, 128};
            if (surface < (int)levels.size() && levels[surface].pixels) {
                const Picture &p = levels[surface];
                float fu = 0.0625f + (ex - tx) * 0.875f, fv = 0.0625f + (ez - tz) * 0.875f;
                int px = std::clamp((int)(fu * p.width), 0, p.width - 1);
                int py = std::clamp((int)(fv * p.height), 0, p.height - 1);
                const uint8_t *texel = p.pixels + (py * p.width + px) * p.channels;
                for (int k = 0; k < 3; k++)
                    colour[k] = texel[p.channels >= 3 ? k : 0];
            }
            // Shading is stored at half intensity, so 128 leaves the picture as it is.
            float shade[3];
            shading_at(t, 2 * ex, 2 * ez, shade);
            uint8_t *o = out + 3 * (v * size + u);
            for (int k = 0; k < 3; k++)
                o[k] = (uint8_t)std::min(255.0f, colour[k] * shade[k] / 128.0f);
        }
    }
}
