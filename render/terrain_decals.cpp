// Decals: pictures laid on the ground (start lines, finish bands), read from
// the track's "decals" file, kept in 8 x 8 region lists so that painting a
// ground square looks only at the decals near it, and blended into the ground
// textures by their alpha before the shading.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "formats/image.h"
#include "render/gl_caps.h"
#include "render/terrain.h"
#include "render/texture.h"
#include "track/ground.h"
#include "track/terrain.h"

namespace
{

// `side` counts vertices, so the span is one spacing less than the count: 257 vertices 2 apart
// cover 512.
float field_size(const Terrain &t)
{
    return (float)(t.side - 1) * t.spacing;
}

// The regions (inclusive) a world box touches, clamped to the field.
void region_span(const Terrain &t, float x0, float z0, float x1, float z1, int out[4])
{
    // With a field 1024 wide a region is 128 wide, so a box from -50 to 300 touches cells 0 (from
    // -1, clamped) to 2. A box wholly off the field still lands in a border region, so callers
    // must test the real bounds themselves.
    float size = field_size(t) / decal_regions;
    // Clamped as floats: a box far off the field is beyond what an int holds.
    auto cell = [&](float v) { return (int)std::clamp(std::floor(v / size), 0.0f, (float)(decal_regions - 1)); };
    out[0] = cell(x0), out[1] = cell(z0), out[2] = cell(x1), out[3] = cell(z1);
}

// The lists hold positions in r.decals, which shift on every insert or erase, so they are all
// built afresh after each change. A decal is entered in every region its box touches.
void rebuild_regions(const Terrain &t, GroundRender &r)
{
    for (auto &list : r.decal_lists)
        list.clear();
    for (int i = 0; i < (int)r.decals.size(); i++) {
        float x0, z0, x1, z1;
        decal_bounds(r.decals[i], &x0, &z0, &x1, &z1);
        int span[4];
        region_span(t, x0, z0, x1, z1, span);
        for (int rz = span[1]; rz <= span[3]; rz++)
            for (int rx = span[0]; rx <= span[2]; rx++)
                r.decal_lists[rz * decal_regions + rx].push_back(i);
    }
}

// The picture's texel at (u, v) in 0..1 (u across its columns), RGBA.
void sample(const Image &p, float u, float v, float out[4])
{
    // The clamp keeps u or v of exactly 1 on the last column or row instead of one past it.
    int x = std::clamp((int)(u * p.width), 0, p.width - 1), y = std::clamp((int)(v * p.height), 0, p.height - 1);
    const uint8_t *texel = &p.pixels[((size_t)y * p.width + x) * p.channels];
    // Pictures with fewer than three channels repeat their first one as grey; only four-channel
    // pictures carry alpha, the others count as opaque.
    for (int k = 0; k < 3; k++)
        out[k] = texel[p.channels >= 3 ? k : 0];
    out[3] = p.channels == 4 ? texel[3] : 255;
}

} // namespace

// Half extents of the turned rectangle, projected on each axis. Width 10 and length factor 2 at
// angle 0 give 10 either way in x and 5 in z. It reads the stored sine and cosine, not the angle,
// so those must be current.
void decal_bounds(const GroundDecal &d, float *x0, float *z0, float *x1, float *z1)
{
    float a = d.width, ab = d.width * d.length_factor;
    float hx = std::fabs(ab * d.cos_a * 0.5f) + std::fabs(a * d.sin_a * 0.5f);
    float hz = std::fabs(ab * d.sin_a * 0.5f) + std::fabs(a * d.cos_a * 0.5f);
    *x0 = d.x - hx, *x1 = d.x + hx, *z0 = d.z - hz, *z1 = d.z + hz;
}

std::string decal_map_name(const char *picture, const char *suffix)
{
    std::string base = picture;
    // Only a dot after the last slash starts an extension, so a dot in a directory name is left
    // alone. "a.b/start.png" with "_tnorm" becomes "a.b/start_tnorm.png".
    size_t dot = base.find_last_of('.'), slash = base.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.resize(dot);
    for (const char *extension : {".png", ".ppm"}) {
        std::string name = base + suffix + extension;
        if (data_file_present(name.c_str()))
            return name;
    }
    return "";
}

void load_decal_maps(GroundDecal &d)
{
    // Cleared first, so without ground shaders the decal ends up with no maps whatever it held
    // before.
    d.normal_texture = 0;
    d.specular_map = nullptr;
    if (!gl_caps.ground_shaders)
        return;
    std::string normal = decal_map_name(d.name.c_str(), "_tnorm"), specular = decal_map_name(d.name.c_str(), "_tspec");
    d.normal_texture = normal.empty() ? 0 : load_texture(normal.c_str(), texture_no_mipmaps);
    d.specular_map = specular.empty() ? nullptr : load_image(specular.c_str());
}

bool add_decal(Terrain &t, const char *picture, float x, float z, float angle, float width, float length_factor)
{
    if (!t.render || !picture)
        return false;
    const Image *image = load_image(picture);
    if (!image || image->width <= 0 || image->height <= 0)
        return false;
    GroundRender &r = *t.render;
    if (r.decals.capacity() == 0)
        r.decals.reserve(16);
    GroundDecal d{picture, image, x, z, angle, width, length_factor, std::sin(angle), std::cos(angle)};
    load_decal_maps(d);
    // The decal has to be in the list before the regions are rebuilt, or painting would not find
    // it.
    r.decals.push_back(d);
    rebuild_regions(t, r);
    float x0, z0, x1, z1;
    decal_bounds(d, &x0, &z0, &x1, &z1);
    mark_ground_box(t, x0, z0, x1, z1);
    return true;
}

void remove_decal(Terrain &t, int index)
{
    if (!t.render || index < 0 || index >= (int)t.render->decals.size())
        return;
    GroundRender &r = *t.render;
    float x0, z0, x1, z1;
    // The box is taken before the erase, after which this index belongs to the next decal or to
    // none.
    decal_bounds(r.decals[index], &x0, &z0, &x1, &z1);
    r.decals.erase(r.decals.begin() + index);
    rebuild_regions(t, r);
    mark_ground_box(t, x0, z0, x1, z1);
}

int insert_decal(Terrain &t, int index, const GroundDecal &d)
{
    if (!t.render || !d.picture)
        return -1;
    GroundRender &r = *t.render;
    index = std::clamp(index, 0, (int)r.decals.size());
    // The copy brings its picture and maps along, so nothing is loaded again here. decal_changed
    // then refreshes the sine and cosine, the regions and the ground.
    r.decals.insert(r.decals.begin() + index, d);
    decal_changed(t, index, d);
    return index;
}

// `before` must be a copy made ahead of the edit, with its old sine and cosine; a reference to the
// edited entry would lose the old box, and the decal's former picture would stay on the ground.
void decal_changed(Terrain &t, int index, const GroundDecal &before)
{
    if (!t.render || index < 0 || index >= (int)t.render->decals.size())
        return;
    GroundDecal &d = t.render->decals[index];
    d.sin_a = std::sin(d.angle);
    d.cos_a = std::cos(d.angle);
    rebuild_regions(t, *t.render);
    for (const GroundDecal *g : {&before, static_cast<const GroundDecal *>(&d)}) {
        float x0, z0, x1, z1;
        decal_bounds(*g, &x0, &z0, &x1, &z1);
        mark_ground_box(t, x0, z0, x1, z1);
    }
}

// The painting divides by the width and the length and works in the
// field's coordinates; a decal must have both and lie at a finite place.
static bool decal_layable(float x, float z, float angle, float width, float length_factor)
{
    // The product is tested as well, since two finite factors can still overflow to infinity.
    float length = width * length_factor;
    for (float v : {x, z, angle, width, length})
        if (!std::isfinite(v))
            return false;
    return width > 0 && length > 0 && std::fabs(x) < 1e7f && std::fabs(z) < 1e7f && width < 1e7f && length < 1e7f;
}

bool load_decals(Terrain &t, const char *dir)
{
    char path[data_path_max];
    ground_path(path, dir, "decals");
    DataStream *s = open_data(path, "rb");
    if (!s)
        return true; // no decals on this track
    show_status_logged("Loading decals");
    // `a` is the width and `b` the length factor, not a length.
    float x, z, angle, a, b;
    char line[1400], name[1024];
    // Reading stops at the first line that is not a decal; one that cannot be
    // laid (no size, or numbers that are not finite) is left out with a message.
    while (get_line(s, line, sizeof line) &&
           sscanf(line, "[ %f %f ] %f %f %f %1023s", &x, &z, &angle, &a, &b, name) == 6)
        if (!decal_layable(x, z, angle, a, b) || !add_decal(t, name, x, z, angle, a, b))
            show_message("Can't load decal '%.900s'", name);
    close_data(s);
    return true;
}

bool write_decals(const Terrain &t, DataStream *out)
{
    if (!t.render)
        return true;
    // Lines go out in list order, the order in which load_decals adds them again. The first failed
    // write ends the loop, leaving the earlier lines in the stream.
    for (const GroundDecal &d : t.render->decals)
        if (put_format(out, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.width, d.length_factor, d.name.c_str()) < 0)
            return false;
    return true;
}

namespace
{

// Blends each decal's picture (or its specular map) over the square by alpha.
int blend_decals(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *rgb, bool specular)
{
    if (r.decals.empty() || console.hide_decals)
        return 0;
    int painted = 0;
    // World size of one output texel: 4 entries of 8 units painted into 128 texels give 0.25.
    float entry = t.tile_size, texel = entry * s / size;
    float sx0 = x * entry, sz0 = z * entry, sx1 = sx0 + s * entry, sz1 = sz0 + s * entry;
    int span[4];
    region_span(t, sx0, sz0, sx1, sz1, span);
    // A decal may be listed in several of the regions visited; blending it twice would make its
    // half-transparent parts too strong.
    std::vector<int> seen;
    for (int rz = span[1]; rz <= span[3]; rz++)
        for (int rx = span[0]; rx <= span[2]; rx++)
            for (int i : r.decal_lists[rz * decal_regions + rx]) {
                if (std::find(seen.begin(), seen.end(), i) != seen.end())
                    continue;
                seen.push_back(i);
                const GroundDecal &d = r.decals[i];
                const Image *map = specular ? d.specular_map : d.picture;
                if (!map)
                    continue;
                float x0, z0, x1, z1;
                decal_bounds(d, &x0, &z0, &x1, &z1);
                // Regions are coarse, so the real boxes are compared here; boxes that merely share
                // an edge do not overlap.
                if (x1 <= sx0 || x0 >= sx1 || z1 <= sz0 || z0 >= sz1)
                    continue;
                // Counts decals whose box overlaps the square, even if no texel ends up covered.
                painted++;
                // Clamped as floats, as the regions are.
                auto texel_at = [&](float v) { return (int)std::clamp(v, 0.0f, (float)size); };
                // Rounded outwards so partly covered texels are visited, with the upper ends
                // exclusive. At 0.25 a texel, a box from 1.1 to 2.1 gives texels 4 to 8.
                int u0 = texel_at(std::floor((x0 - sx0) / texel)), u1 = texel_at(std::ceil((x1 - sx0) / texel));
                int v0 = texel_at(std::floor((z0 - sz0) / texel)), v1 = texel_at(std::ceil((z1 - sz0) / texel));
                float length = d.width * d.length_factor;
                for (int v = v0; v < v1; v++)
                    for (int u = u0; u < u1; u++) {
                        // Four samples a texel, so a line thinner than a texel still shows.
                        float sum[4] = {0, 0, 0, 0};
                        for (int q = 0; q < 4; q++) {
                            // The low bit of q picks the column and the high bit the row, giving
                            // samples at a quarter and three quarters of the texel, measured from
                            // the decal's centre.
                            float wx = sx0 + (u + 0.25f + 0.5f * (q & 1)) * texel - d.x;
                            float wz = sz0 + (v + 0.25f + 0.5f * (q >> 1)) * texel - d.z;
                            // Projects the offset on the decal's two axes and shifts it so that
                            // the centre reads 0.5. At angle 0 and width 10, a point 2.5 further
                            // along z has `across` 0.75.
                            float across = (wx * d.sin_a + wz * d.cos_a) / d.width + 0.5f;
                            float along = (wx * d.cos_a - wz * d.sin_a) / length + 0.5f;
                            // Samples off the picture add nothing yet still count in the division
                            // by 4 below, which softens the decal's edges.
                            if (across < 0 || across >= 1 || along < 0 || along >= 1)
                                continue;
                            float c[4];
                            sample(*map, across, along, c);
                            float a = c[3] / 255;
                            // Colours are summed already weighted by alpha, so transparent texels
                            // do not tint the result.
                            for (int k = 0; k < 3; k++)
                                sum[k] += c[k] * a;
                            sum[3] += a;
                        }
                        if (sum[3] <= 0)
                            continue;
                        uint8_t *o = rgb + 3 * (v * size + u);
                        // Two opaque samples of 200 and two misses over ground of 100 give cover
                        // 0.5, a sum of 400 and 100 * 0.5 + 400 / 4 = 150.
                        float cover = sum[3] / 4;
                        for (int k = 0; k < 3; k++)
                            o[k] = (uint8_t)std::lround(o[k] * (1 - cover) + sum[k] / 4);
                    }
            }
    return painted;
}

} // namespace

int paint_decals(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *rgb)
{
    // The blend reads what `rgb` holds, so the surfaces must be painted into it first.
    return blend_decals(t, r, x, z, s, size, rgb, false);
}

void paint_ground_specular(const Terrain &t, const GroundRender &r, int x, int z, int s, int size, uint8_t *out)
{
    // Blending mixes with the existing texels, so the buffer is blackened first; it stays black
    // where no specular map reaches or while decals are hidden.
    std::fill(out, out + 3 * (size_t)size * size, 0);
    blend_decals(t, r, x, z, s, size, out, true);
}
