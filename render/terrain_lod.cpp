// The ground quadtree: node errors, split distances and the per-frame split.
// A node is drawn as a fan around its centre vertex; at the finest level that
// fan is exactly the field's own eight triangles, because every diagonal of a
// 2x2 block of cells starting at an even vertex meets in its centre.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/app.h"
#include "core/settings.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{

// Height on the node's fan at offset (dx, dz) from its centre; h is half the
// node's side in cells.
float fan_height(const Terrain &t, int c0, int r0, int h, int dx, int dz)
{
    float hc = vertex_height(t, c0 + h, r0 + h);
    int m = std::max(std::abs(dx), std::abs(dz));
    if (m == 0)
        return hc;
    float s = (float)m / h; // 0 at the centre, 1 on the border
    // The border point the ray from the centre meets, as corner a + w (b - a).
    int ax, az, bx, bz;
    float w;
    if (std::abs(dz) >= std::abs(dx)) {
        int side = dz < 0 ? 0 : 2 * h;
        ax = c0, az = r0 + side, bx = c0 + 2 * h, bz = r0 + side;
        w = ((float)dx / m + 1) * 0.5f;
    } else {
        int side = dx < 0 ? 0 : 2 * h;
        ax = c0 + side, az = r0, bx = c0 + side, bz = r0 + 2 * h;
        w = ((float)dz / m + 1) * 0.5f;
    }
    float edge = vertex_height(t, ax, az) * (1 - w) + vertex_height(t, bx, bz) * w;
    return hc * (1 - s) + edge * s;
}

float world_size(const Terrain &t)
{
    return (t.side - 1) * t.spacing;
}

// Squared split distance from a node's error and size.
float split_sq_for(const Terrain &t, const GroundRender &r, int level, float e)
{
    float d = (r.threshold > 0 ? e / r.threshold : 0) + (float)M_SQRT1_2 * world_size(t) / (float)(1 << level);
    return d * d;
}

// The largest error over rows dz of a node (offsets from its centre row).
float node_error_rows(const Terrain &t, int level, int x, int y, int dz0, int dz1)
{
    int cells = (t.side - 1) >> level, h = cells / 2;
    int c0 = x * cells, r0 = y * cells;
    float e = 0;
    for (int dz = dz0; dz <= dz1; dz++)
        for (int dx = -h; dx <= h; dx++) {
            float v = vertex_height(t, c0 + h + dx, r0 + h + dz);
            e = std::max(e, std::fabs(v - fan_height(t, c0, r0, h, dx, dz)));
        }
    return e;
}

// A split node must force its neighbours' parents to split too, so that
// neighbouring patches stay within one level and no crack opens between them.
void raise_for_children(const Terrain &t, float *split_sq, int level, int x, int y)
{
    static const int offsets[12][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2},
                                       {-1, 1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    int n = 1 << (level + 1);
    float largest = 0;
    for (const auto &o : offsets) {
        int cx = 2 * x + o[0], cy = 2 * y + o[1];
        if (cx >= 0 && cy >= 0 && cx < n && cy < n)
            largest = std::max(largest, split_sq[node_index(level + 1, cx, cy)]);
    }
    float reach = std::sqrt(largest) + world_size(t) / (float)(1 << (level + 1)) * std::sqrt(10.0f) * 0.5004883f;
    float &own = split_sq[node_index(level, x, y)];
    own = std::max(own, reach * reach);
}

struct SplitPass {
    Terrain &t;
    GroundRender &r;
    float cx, cz;
    int cell_x, cell_z;
    int forced_above; // levels below this always split: their nodes span several block textures
    int drawn;

    bool forced(int level, int x, int y) const
    {
        int k = r.levels - 1 - level; // the node is 2^(k+1) cells wide
        int wx = ((cell_x - (1 << k)) >> (k + 1)) - 1, wz = ((cell_z - (1 << k)) >> (k + 1)) - 1;
        return x >= wx && x <= wx + 4 && y >= wz && y <= wz + 4;
    }

    void visit(int level, int x, int y)
    {
        int i = node_index(level, x, y);
        if (level == r.levels - 1) {
            drawn++;
            return;
        }
        float size = world_size(t) / (float)(1 << level);
        float dx = (x + 0.5f) * size - cx, dz = (y + 0.5f) * size - cz;
        if (level < forced_above || forced(level, x, y) || dx * dx + dz * dz < r.split_sq[i]) {
            r.split[i] = 1;
            for (int c = 0; c < 4; c++)
                visit(level + 1, 2 * x + (c & 1), 2 * y + (c >> 1));
        } else
            drawn++;
    }
};

} // namespace

float node_error(const Terrain &t, int level, int x, int y)
{
    int h = ((t.side - 1) >> level) / 2;
    return node_error_rows(t, level, x, y, -h, h);
}

void rebuild_node_errors(Terrain &t)
{
    GroundRender &r = *t.render;
    r.lod.active = false;
    for (int level = r.levels - 1; level >= 0; level--) {
        int n = 1 << level;
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                r.split_sq[node_index(level, x, y)] = split_sq_for(t, r, level, node_error(t, level, x, y));
                if (level < r.levels - 1)
                    raise_for_children(t, r.split_sq, level, x, y);
            }
    }
}

void start_lod_rebuild(Terrain &t)
{
    GroundRender &r = *t.render;
    r.lod = LodRebuild{true, r.levels - 1, 0, 0, -(((t.side - 1) >> (r.levels - 1)) / 2), 0};
}

bool step_lod_rebuild(Terrain &t, int budget)
{
    GroundRender &r = *t.render;
    LodRebuild &b = r.lod;
    if (!b.active)
        return false;
    while (budget > 0) {
        int h = ((t.side - 1) >> b.level) / 2, n = 1 << b.level;
        // One row of the node: 10 a triangle (two a cell) and one a vertex.
        b.error = std::max(b.error, node_error_rows(t, b.level, b.x, b.y, b.row, b.row));
        budget -= 10 * 2 * (2 * h) + (2 * h + 1);
        if (++b.row <= h)
            continue;
        r.rebuild_sq[node_index(b.level, b.x, b.y)] = split_sq_for(t, r, b.level, b.error);
        if (b.level < r.levels - 1)
            raise_for_children(t, r.rebuild_sq, b.level, b.x, b.y);
        b.error = 0;
        if (++b.x == n) {
            b.x = 0;
            if (++b.y == n) {
                b.y = 0;
                if (--b.level < 0) {
                    std::swap(r.split_sq, r.rebuild_sq); // the new errors take over at once
                    b.active = false;
                    return true;
                }
            }
        }
        b.row = -(((t.side - 1) >> b.level) / 2);
    }
    return false;
}

bool setup_terrain_render(Terrain &t)
{
    free_terrain_render(t);
    GroundRender *r = new GroundRender{};
    t.render = r;
    r->levels = t.size_exponent + 1;
    r->node_total = ((1 << (2 * r->levels)) - 1) / 3;
    r->split_sq = (float *)allocate_or_die(sizeof(float) * r->node_total);
    r->rebuild_sq = (float *)allocate_or_die(sizeof(float) * r->node_total);
    r->split = (uint8_t *)allocate_or_die(r->node_total);
    r->threshold = (float)app.engine.terrain_detail; // "--detail" or the setting
    r->ring_first = ring_level_max + 1;
    rebuild_node_errors(t);
    return true;
}

int split_nodes(Terrain &t, const float camera[3])
{
    GroundRender &r = *t.render;
    memset(r.split, 0, r.node_total);
    int block_level = std::max(0, t.size_exponent - 6);
    SplitPass pass{t,
                   r,
                   camera[0],
                   camera[2],
                   (int)std::floor(camera[0] / t.spacing),
                   (int)std::floor(camera[2] / t.spacing),
                   block_level,
                   0};
    pass.visit(0, 0, 0);
    return pass.drawn;
}
