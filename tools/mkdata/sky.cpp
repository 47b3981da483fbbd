// Every texel of a sky face is painted from its direction on the unit cube, so
// a cloud, the horizon haze or a hill crossing a face edge continues on the
// next face. The corner table and the texture-coordinate inset are the sky
// drawing's: the face corners sit at coordinates 1/128 and 127/128.
#include "tools/mkdata/sky.h"

#include <algorithm>
#include <cmath>

#include "tools/mkdata/picture.h"

namespace
{

constexpr int size = 256;
constexpr float inset = 1.0f / 128;

// Corners at texture coordinates (0,0) (1,0) (1,1) (0,1) as seen from inside.
const float corners[5][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, // north, -z
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},     // east, +x
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     // south, +z
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}, // west, -x
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     // up
};

void texel_direction(int face, int x, int y, float d[3])
{
    float a = ((x + 0.5f) / size - inset) / (1 - 2 * inset);
    float b = ((y + 0.5f) / size - inset) / (1 - 2 * inset);
    const float(*c)[3] = corners[face];
    float len = 0;
    for (int i = 0; i < 3; i++) {
        float top = c[0][i] + (c[1][i] - c[0][i]) * a, bottom = c[3][i] + (c[2][i] - c[3][i]) * a;
        d[i] = top + (bottom - top) * b;
        len += d[i] * d[i];
    }
    len = std::sqrt(len);
    for (int i = 0; i < 3; i++)
        d[i] /= len;
}

Rgba sky_colour(const float d[3])
{
    constexpr float pi = 3.14159265f;
    float elevation = std::asin(std::clamp(d[1], -1.0f, 1.0f));
    float up = std::clamp(elevation / (pi / 2), 0.0f, 1.0f);
    Rgba c = mix({200, 220, 240}, {60, 105, 190}, std::pow(up, 0.55f));
    // Clouds on a flat layer overhead, thinning towards the horizon.
    if (d[1] > 0.02f) {
        float cx = d[0] / d[1] * 3 + 64, cz = d[2] / d[1] * 3 + 64;
        float cloud = fractal_noise(cx, cz, 128, 311, 4);
        float amount = std::clamp((cloud - 0.55f) * 3, 0.0f, 0.8f) * std::clamp(d[1] * 4, 0.0f, 1.0f);
        c = mix(c, {250, 250, 252}, amount);
    }
    // Low hills all round; the noise repeats once round the horizon.
    float around = (std::atan2(d[0], d[2]) + pi) / (2 * pi) * 24;
    float hill = 0.015f + 0.07f * fractal_noise(around, 0.5f, 24, 309, 3);
    if (elevation < hill)
        c = mix({70, 95, 60}, {40, 60, 40}, (hill - elevation) / 0.15f);
    return c;
}

} // namespace

Bytes sky_face(int face)
{
    Picture p(size, size, 3);
    float d[3];
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            texel_direction(face, x, y, d);
            p.set(x, y, sky_colour(d));
        }
    return encode_ppm(size, size, p.pixels.data());
}

// A polar map of the same sky: the distance from the centre is the angle
// from straight up over a whole turn (the horizon at a quarter of the side
// from the centre), the direction from the centre is the horizontal x and z.
Bytes sky_environment()
{
    constexpr int side = 128;
    constexpr float pi = 3.14159265f;
    Picture p(side, side, 3);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            float hx = (x + 0.5f) / side - 0.5f, hz = (y + 0.5f) / side - 0.5f;
            float r = std::hypot(hx, hz), angle = std::min(r, 0.5f) * 2 * pi;
            float k = r > 1e-6f ? std::sin(angle) / r : 0;
            float d[3] = {hx * k, std::cos(angle), hz * k};
            p.set(x, y, sky_colour(d));
        }
    return encode_ppm(side, side, p.pixels.data());
}
