// The erosion queue and what one event does to the ground: a rut dug around
// the wheel's point, with a narrower, deeper core, and the dirt piled up
// behind it, by the erosion parameters of the surface there.
#include "sim/erosion.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "track/surface.h"
#include "track/terrain.h"

ErosionQueue erosion_queue = {{}, 0, 0, erosion_no_hold, false, 0};
ErosionSeams erosion_seams;

namespace
{
// The ground as loaded, interpolated on the same triangle as the heights.
float loaded_height(const Terrain &t, float x, float z)
{
    Terrain loaded = t;
    loaded.heights = t.loaded_heights;
    return terrain_height(loaded, x, z);
}

struct LimitValues {
    float first, second;
};

// How much of the dig still applies at depth c below the ground as loaded:
// interpolated between the surface's limits, held at the ends.
LimitValues limit_values(const ErosionParams &p, float c)
{
    int n = std::clamp(p.limit_count, 0, erode_limits);
    float q = 0;
    if (n >= 2 && c >= p.limit_depth[0]) {
        q = static_cast<float>(n - 1);
        for (int i = 1; i < n; i++)
            if (c < p.limit_depth[i]) {
                q = static_cast<float>(i - 1) + (c - p.limit_depth[i - 1]) / (p.limit_depth[i] - p.limit_depth[i - 1]);
                break;
            }
    }
    int last = std::max(n - 1, 0);
    int i0 = std::min(static_cast<int>(q), last), i1 = std::min(i0 + 1, last);
    float f = q - static_cast<float>(i0);
    return {p.limit_first[i0] + (p.limit_first[i1] - p.limit_first[i0]) * f,
            p.limit_second[i0] + (p.limit_second[i1] - p.limit_second[i0]) * f};
}

// The vertices a dig of radius r cells around (x, z) touches: 2 ceil(r) a
// side, from ceil(r) - 1 before the point's cell.
struct DigBlock {
    int col0, row0, side;
    float u, v, r; // the point in cells, the radius in cells
};

DigBlock dig_block(const Terrain &t, float x, float z, float radius)
{
    DigBlock b;
    b.u = x / t.spacing;
    b.v = z / t.spacing;
    b.r = radius / t.spacing;
    int reach = static_cast<int>(std::ceil(b.r));
    b.side = 2 * reach;
    b.col0 = static_cast<int>(std::floor(b.u)) - (reach - 1);
    b.row0 = static_cast<int>(std::floor(b.v)) - (reach - 1);
    return b;
}

float falloff(const DigBlock &b, int col, int row)
{
    float du = static_cast<float>(col) - b.u, dv = static_cast<float>(row) - b.v;
    float u = std::sqrt(du * du + dv * dv) / b.r;
    return u <= 1 ? (2 * u - 3) * u * u + 1 : 0;
}

bool inside(const Terrain &t, int col, int row)
{
    return col >= 0 && row >= 0 && col < t.side && row < t.side;
}

// Adds amount * weight / total to every vertex of the block inside the
// field; returns what was added.
float spread(Terrain &t, const DigBlock &b, float amount, float total)
{
    float sum = 0;
    for (int row = b.row0; row < b.row0 + b.side; row++)
        for (int col = b.col0; col < b.col0 + b.side; col++) {
            float w = falloff(b, col, row);
            if (w <= 0 || !inside(t, col, row))
                continue;
            float dh = amount * w / total;
            if (dh == 0)
                continue; // no marks for a change of nothing
            set_height(t, col, row, vertex_height(t, col, row) + dh);
            sum += dh;
        }
    erosion_queue.changes++;
    return sum;
}

bool near_centre(const ErosionEvent &e, const float *centre)
{
    float dx = e.x - centre[0], dz = e.z - centre[1];
    return dx * dx + dz * dz < erosion_hold_distance * erosion_hold_distance;
}
} // namespace

// A bare height field (the tools, the tests) erodes like the default surface.
const ErosionParams &erosion_params_at(const Terrain &t, float x, float z)
{
    static ErosionParams fallback;
    static bool ready = false;
    if (t.surface_count > 0 && t.tile_map)
        return surface_at(t, x, z).erosion;
    if (!ready) {
        default_erosion(&fallback);
        default_erode_limits(&fallback);
        ready = true;
    }
    return fallback;
}

float erosion_dig(Terrain &t, float x, float z, float radius, float amount)
{
    if (!(radius > 0) || t.spacing <= 0)
        return 0;
    return spread(t, dig_block(t, x, z, radius), amount, 1);
}

void erosion_deposit(Terrain &t, float x, float z, float radius, float amount)
{
    if (!(radius > 0) || t.spacing <= 0)
        return;
    DigBlock b = dig_block(t, x, z, radius);
    float total = 0;
    for (int row = b.row0; row < b.row0 + b.side; row++)
        for (int col = b.col0; col < b.col0 + b.side; col++)
            if (inside(t, col, row))
                total += falloff(b, col, row);
    spread(t, b, amount, std::max(total, 1.0f));
}

void apply_erosion_event(Terrain &t, const ErosionEvent &e, float strength)
{
    const ErosionParams &p = erosion_params_at(t, e.x, e.z);
    float len = std::sqrt(e.vx * e.vx + e.vz * e.vz);
    float g = std::clamp((len - 0.125f) * (8.0f / 7.0f), 0.0f, 1.0f);
    float d = g * p.displacement;
    // The dirt goes behind the wheel, against the push.
    float bx = e.x, bz = e.z;
    if (len > 0) {
        bx -= d * e.vx / len;
        bz -= d * e.vz / len;
    }
    float h0 = terrain_height(t, e.x, e.z), h1 = terrain_height(t, bx, bz);
    float c = loaded_height(t, e.x, e.z) - h0;
    float rise = h1 - h0;
    if (!(d * p.min_slope <= rise && rise <= d * p.max_slope))
        return;
    float w = strength / 2048;
    if (h1 < h0 && d > 0)
        w *= (h0 - h1) / d * p.downhill_scale + 1;
    LimitValues k = limit_values(p, c);
    float outer = erosion_dig(t, e.x, e.z, p.radius, -k.first * w * p.depth * static_cast<float>(e.weight));
    float inner = erosion_dig(t, e.x, e.z, p.inner_radius, -k.second * w * p.inner_depth);
    erosion_deposit(t, bx, bz, p.radius, -(outer + inner));
}

void clear_erosion_queue()
{
    erosion_queue.count = 0;
    erosion_queue.read = 0;
    erosion_queue.hold_tick = erosion_no_hold;
    erosion_queue.changes = 0;
}

bool push_erosion_event(const ErosionEvent &e)
{
    ErosionQueue &q = erosion_queue;
    if (q.count >= erode_queue_size) {
        if (!q.full_shown)
            show_message("Erode queue full!");
        q.full_shown = true;
        return false;
    }
    q.events[(q.read + q.count) % erode_queue_size] = e;
    q.count++;
    return true;
}

void apply_all_erosion(Terrain &t, float strength)
{
    ErosionQueue &q = erosion_queue;
    q.hold_tick = erosion_no_hold;
    while (q.count > 0) {
        ErosionEvent e = q.events[q.read];
        q.count--;
        q.read = (q.read + 1) % erode_queue_size;
        apply_erosion_event(t, e, strength);
    }
}

void apply_erosion(Terrain &t, const float *centre, float strength, int tick)
{
    ErosionQueue &q = erosion_queue;
    if (q.hold_tick != erosion_no_hold && tick >= q.hold_tick) {
        q.hold_tick = erosion_no_hold;
        centre = nullptr; // waited long enough: dig under the rider too
    }
    int budget = q.count / 64 + 32;
    for (int i = 0; i < budget && q.count > 0; i++) {
        const ErosionEvent &e = q.events[q.read];
        // Digging under the rider's wheels would jolt him; wait till he moved on.
        if (centre && near_centre(e, centre)) {
            if (q.hold_tick == erosion_no_hold)
                q.hold_tick = tick + erosion_hold_ticks;
            return;
        }
        ErosionEvent taken = e;
        q.count--;
        q.read = (q.read + 1) % erode_queue_size;
        apply_erosion_event(t, taken, strength);
        q.hold_tick = erosion_no_hold;
    }
}
