/*
 * Turns a Course into a height field with surfaces, shading and shadows. build_track_ground has
 * splat_path record for each vertex near a path the section whose edge is closest, and those
 * records then decide height, riding surface and distance along the path. Heights are rounded to
 * 16-bit steps before any light is computed, so shadows and shading fit the ground that
 * height_samples writes out. The order matters: bake_shadows reads the global lighting and the
 * terrain's maximum height, and paint_tiles reads the finished per-vertex surfaces and needs the
 * tile map allocated.
 */
#include "tools/mkdata/track_ground.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "tools/mkdata/output.h"
#include "track/lighting.h"

namespace
{

float smoothstep(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

// A fixed hash, so the ragged edges of the riding surface are the same on every run.
float edge_noise(int col, int row, uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so large products are harmless. The low 16 bits of
    // the mixed value are scaled to 0..1, both ends included.
    uint32_t h = (uint32_t)col * 73856093u ^ (uint32_t)row * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffff) / 65535.0f;
}

// The best section found so far for one vertex. The key is the distance to the riding surface's
// edge, negative inside it; the huge default loses to any real section, and path stays -1 where no
// segment reaches.
struct Nearest {
    float key = 1e30f;
    int path = -1;
    float s = 0, u = 0, width = 0, height = 0, berm = 0, turn = 0;
    int surface = 0;
};

// Every vertex remembers the course section whose edge is nearest; the
// sections are splatted segment by segment so only nearby vertices are visited.
void splat_path(const CoursePath &path, int id, const Course &c, std::vector<Nearest> &near)
{
    const CourseDef &d = *c.def;
    // This is also the row stride into near, which the caller sizes from the terrain's side, so
    // the two must agree.
    int n = (1 << (d.size_exponent + 1)) + 1;
    float L = d.spacing;
    int m = (int)path.samples.size();
    // A closed path has one more segment, from the last sample back to the first, which the modulo
    // below wraps to.
    int segments = path.closed ? m : m - 1;
    for (int i = 0; i < segments; i++) {
        const PathSample &a = path.samples[i];
        const PathSample &b = path.samples[(i + 1) % m];
        // The extra 70 leaves room for the shoulder in vertex_height_from. That is 10 + 2.2 times
        // the height difference, so it fits while edge and ground differ by up to about 27.
        float reach = std::max(a.width, b.width) / 2 + 70;
        int c0 = std::max(0, (int)std::floor((std::min(a.x, b.x) - reach) / L));
        int c1 = std::min(n - 1, (int)std::ceil((std::max(a.x, b.x) + reach) / L));
        int r0 = std::max(0, (int)std::floor((std::min(a.z, b.z) - reach) / L));
        int r1 = std::min(n - 1, (int)std::ceil((std::max(a.z, b.z) + reach) / L));
        float sx = b.x - a.x, sz = b.z - a.z;
        float len2 = sx * sx + sz * sz;
        float seg_len = std::sqrt(len2);
        for (int row = r0; row <= r1; row++)
            for (int col = c0; col <= c1; col++) {
                float vx = col * L, vz = row * L;
                // Position of the closest point along the segment, 0 at a and 1 at b. Two samples
                // at the same spot would divide by zero, hence the test.
                float t = len2 > 0 ? ((vx - a.x) * sx + (vz - a.z) * sz) / len2 : 0;
                t = std::clamp(t, 0.0f, 1.0f);
                float px = a.x + sx * t, pz = a.z + sz * t;
                float w = a.width + (b.width - a.width) * t;
                float dist = std::hypot(vx - px, vz - pz);
                float key = dist - w / 2;
                Nearest &best = near[(size_t)row * n + col];
                // Ties keep the earlier entry, so the loop, splatted before the chute, wins where
                // both are equally near.
                if (key >= best.key)
                    continue;
                best.key = key;
                best.path = id;
                best.s = a.s + seg_len * t;
                best.u = (vx - px) * -a.tz + (vz - pz) * a.tx; // > 0 on the left of the direction of travel
                best.width = w;
                best.height = a.height + (b.height - a.height) * t;
                best.berm = a.berm + (b.berm - a.berm) * t;
                best.turn = a.turn;
                best.surface = t < 0.5f ? a.surface : b.surface;
            }
    }
}

// Inside the edge the height is the path's plus the berm; outside, it eases from the edge height
// to the natural ground over the shoulder. With edge 20 and ground 10 the shoulder is 32 wide, and
// a vertex 16 out lies halfway, at 15.
float vertex_height_from(const Nearest &v, float ground)
{
    // A berm raises the outside of the turn: the side opposite to the bend.
    float outside = v.turn > 0 ? -v.u : v.u;
    float half = v.width / 2;
    // The rise grows with the square of the distance from the centre line: width 30 and berm 3
    // give 0.75 at 7.5 out and the full 3 at 15. The clamp holds it at full height beyond the
    // edge, so the shoulder starts level with the berm's top.
    float rise = outside > 0 ? v.berm * std::pow(std::clamp(outside / half, 0.0f, 1.0f), 2.0f) : 0;
    if (v.key <= 0)
        return v.height + rise;
    float edge = v.height + rise;
    float shoulder = 10 + 2.2f * std::fabs(edge - ground);
    return edge + (ground - edge) * smoothstep(v.key / shoulder);
}

// Marches from each vertex towards the sun, one grid spacing horizontally per step, and marks the
// vertex dark if the terrain rises above the ray. A ray ends early once it is above the highest
// ground or leaves the map. With the sun straight overhead there is no horizontal direction to
// follow, so nothing is shadowed.
void bake_shadows(Terrain &t)
{
    const float *sun = lighting.sun_direction;
    float flat = std::hypot(sun[0], sun[2]);
    int n = t.side;
    std::vector<uint8_t> hard((size_t)n * n, 0);
    if (flat > 1e-4f) {
        float dx = sun[0] / flat, dz = sun[2] / flat, rise = sun[1] / flat;
        float step = t.spacing;
        for (int row = 0; row < n; row++)
            for (int col = 0; col < n; col++) {
                float x = col * t.spacing, z = row * t.spacing;
                // The small lift keeps a vertex from being shadowed by the surface it lies on.
                float y = t.heights[(size_t)row * n + col] + 0.05f;
                for (int k = 1; k < 4096; k++) {
                    x += dx * step;
                    z += dz * step;
                    y += rise * step;
                    if (y > t.max_height || x < 0 || z < 0 || x > t.world_size || z > t.world_size)
                        break;
                    if (terrain_height(t, x, z) > y) {
                        hard[(size_t)row * n + col] = 255;
                        break;
                    }
                }
            }
    }
    // A soft edge: shadows on a one-sample grid look like saw teeth.
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++) {
            int sum = 0, count = 0;
            for (int dr = -1; dr <= 1; dr++)
                for (int dc = -1; dc <= 1; dc++) {
                    // Clamping repeats border samples, so the count is 9 at the map's edge too.
                    int r = std::clamp(row + dr, 0, n - 1), c = std::clamp(col + dc, 0, n - 1);
                    sum += hard[(size_t)r * n + c];
                    count++;
                }
            // Integer arithmetic from left to right: nine dark samples give 255 * 3 / 4 = 191, the
            // darkest value stored, and three give 85 * 3 / 4 = 63.
            t.shadows[(size_t)row * n + col] = (uint8_t)(sum / count * 3 / 4);
        }
}

int class_at(const TrackGround &g, int col, int row)
{
    int n = g.terrain.side;
    return g.plain[(size_t)std::min(row, n - 1) * n + std::min(col, n - 1)];
}

// Picks each tile's picture from the surfaces at its four corners, which lie two vertices apart.
// Corners dirt, dirt, grass, grass match pair 0 (grass base, dirt other); dirt sets bits 8 and 4,
// so the mask is 12 and the surface number is 4 + 0 * 14 + 11 = 15.
void paint_tiles(TrackGround &g)
{
    Terrain &t = g.terrain;
    int tiles = t.tiles_per_side;
    for (int j = 0; j < tiles; j++)
        for (int i = 0; i < tiles; i++) {
            // Corner order of the mask: -x-z (8), +x-z (4), -x+z (2), +x+z (1).
            int corners[4] = {class_at(g, 2 * i, 2 * j), class_at(g, 2 * i + 2, 2 * j), class_at(g, 2 * i, 2 * j + 2),
                              class_at(g, 2 * i + 2, 2 * j + 2)};
            int counts[plain_surface_count] = {};
            for (int k : corners)
                counts[k]++;
            // max_element returns the first maximum, so equal counts go to the lower surface
            // number; the strict comparison below does the same for the runner-up.
            int first = (int)(std::max_element(counts, counts + plain_surface_count) - counts);
            int second = -1;
            for (int k = 0; k < plain_surface_count; k++)
                if (k != first && counts[k] > 0 && (second < 0 || counts[k] > counts[second]))
                    second = k;
            uint8_t surface = (uint8_t)first;
            if (second >= 0) {
                const std::vector<SurfacePair> &pairs = surface_pairs();
                for (int p = 0; p < (int)pairs.size(); p++) {
                    if (!((pairs[p].base == first && pairs[p].other == second) ||
                          (pairs[p].base == second && pairs[p].other == first)))
                        continue;
                    int mask = 0;
                    for (int k = 0; k < 4; k++)
                        if (corners[k] == pairs[p].other)
                            mask |= 8 >> k;
                    // A third surface in the tile counts as the base of the pair.
                    surface = mask == 15 ? (uint8_t)pairs[p].other : (uint8_t)transition_surface(p, mask);
                    if (mask == 0)
                        surface = (uint8_t)pairs[p].base;
                }
            }
            t.tile_map[j * tiles + i] = surface;
        }
}

} // namespace

const std::vector<SurfacePair> &surface_pairs()
{
    // A pair's position here fixes its 14 surface numbers, so reordering the list renumbers the
    // transitions. Each combination of two plain surfaces appears once, in one direction only,
    // which is why paint_tiles tests both.
    static const std::vector<SurfacePair> pairs = {
        {surface_grass, surface_dirt}, {surface_grass, surface_sand},    {surface_grass, surface_hardpack},
        {surface_dirt, surface_sand},  {surface_dirt, surface_hardpack}, {surface_hardpack, surface_sand},
    };
    return pairs;
}

int generated_surface_count()
{
    // Masks 0 and 15 would show a single surface, so a pair needs only 14 pictures: 4 + 6 * 14 =
    // 88 numbers, which fit the tile map's bytes.
    return plain_surface_count + (int)surface_pairs().size() * 14;
}

const char *surface_stem(int plain_surface)
{
    // Indexed by GroundSurface, so the order must follow that enum.
    static const char *const stems[plain_surface_count] = {"dirt", "hardpack", "sand", "grass"};
    return stems[plain_surface];
}

void build_track_ground(const Course &c, TrackGround *g)
{
    const CourseDef &d = *c.def;
    Terrain &t = g->terrain;
    init_terrain(&t, d.size_exponent, d.spacing);
    int n = t.side;
    size_t count = (size_t)n * n;
    std::vector<Nearest> near(count);
    // Both paths compete in the same array, so where the chute meets the loop each vertex follows
    // whichever edge is nearer.
    splat_path(c.loop, 0, c, near);
    splat_path(c.chute, 1, c, near);

    g->key.assign(count, 1e30f);
    g->path.assign(count, -1);
    g->along.assign(count, 0);
    g->plain.assign(count, (uint8_t)d.verge_surface);
    std::vector<float> h(count);
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++) {
            size_t i = (size_t)row * n + col;
            const Nearest &v = near[i];
            float x = col * d.spacing, z = row * d.spacing;
            float ground = base_ground(d, x, z);
            // The surroundings start beyond the course's shoulders, so they are added on top.
            h[i] = (v.path < 0 ? ground : vertex_height_from(v, ground)) + surround_rise(c, x, z);
            g->key[i] = v.key;
            g->path[i] = (int8_t)v.path;
            g->along[i] = v.s;
            // The noise moves the border outwards by up to 3. With the strip of 2 below, the
            // riding surface ends between 2 and 5 past the edge: at 4 out, noise 0.7 gives 1.9 and
            // keeps it, while 0.5 gives 2.5 and does not.
            float ragged = v.key - 3 * edge_noise(col, row, d.seed);
            if (v.path >= 0 && ragged <= 0)
                g->plain[i] = (uint8_t)v.surface;
            else if (v.path >= 0 && ragged <= 2)
                g->plain[i] = (uint8_t)v.surface; // a worn strip beside the riding surface
            else if (d.stadium && outside_box(c, x, z) > stadium_floor_margin)
                g->plain[i] = (uint8_t)d.surround_surface;
        }

    // Heights exactly as the game will read them back from the 16-bit samples.
    float lo = *std::min_element(h.begin(), h.end()), hi = *std::max_element(h.begin(), h.end());
    // Both limits are multiples of 1/64 with at least 1/64 to spare, so the range is never zero,
    // even on flat ground: 10 everywhere gives 9.984375 to 10.015625.
    g->min_height = std::floor(lo * 64 - 1) / 64;
    g->max_height = std::ceil(hi * 64 + 1) / 64;
    float range = g->max_height - g->min_height;
    for (size_t i = 0; i < count; i++) {
        // Adding 0.5 before the cast rounds to the nearest step instead of down.
        uint32_t q = (uint32_t)((h[i] - g->min_height) / range * 65535 + 0.5f);
        t.heights[i] = g->min_height + std::min(q, 65535u) * range / 65535;
        t.loaded_heights[i] = t.heights[i];
    }
    t.min_height = g->min_height;
    t.max_height = g->max_height;

    // The reset comes first because the sun and ambient values set below would otherwise be lost.
    // These go into the global lighting and stay there after the call.
    reset_lighting(&lighting);
    // The course's sun may have any length except zero, since it is divided out here.
    float len = std::sqrt(d.sun[0] * d.sun[0] + d.sun[1] * d.sun[1] + d.sun[2] * d.sun[2]);
    for (int k = 0; k < 3; k++) {
        lighting.sun_direction[k] = d.sun[k] / len;
        lighting.sun_color[k] = d.stadium ? 0.9f : 1.0f;
        lighting.ambient[k] = d.stadium ? 0.55f : 0.45f;
    }
    bake_shadows(t);
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++)
            vertex_shading(t, col, row, t.shading + ((size_t)row * n + col) * 3);

    t.tiles_per_side = 1 << d.size_exponent;
    t.tile_map = (uint8_t *)allocate_zeroed((size_t)t.tiles_per_side * t.tiles_per_side, 1);
    paint_tiles(*g);
}

void free_track_ground(TrackGround *g)
{
    free_terrain_arrays(&g->terrain);
}

std::vector<uint16_t> height_samples(const TrackGround &g)
{
    const Terrain &t = g.terrain;
    size_t count = (size_t)t.side * t.side;
    std::vector<uint16_t> out(count);
    float range = g.max_height - g.min_height;
    // Reverses the scaling in build_track_ground with the same limits; the 0.5 absorbs float
    // error, so each height returns to the step it was rounded to.
    for (size_t i = 0; i < count; i++)
        out[i] = (uint16_t)std::min(65535.0f, (t.heights[i] - g.min_height) / range * 65535 + 0.5f);
    return out;
}
