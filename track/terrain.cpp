#include "track/terrain.h"

#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "track/lighting.h"

Terrain terrain;

int triangle_count(const Terrain &t)
{
    return (2 * t.side - 2) * (t.side - 1);
}

static void *zeroed_or_die(size_t count, size_t size)
{
    void *p = allocate_or_die(count * size);
    memset(p, 0, count * size);
    return p;
}

void init_terrain(Terrain *t, int m, float l)
{
    free_terrain_arrays(t);
    int n = (1 << (m + 1)) + 1;
    size_t vertices = (size_t)n * n;
    t->size_exponent = m;
    t->side = n;
    t->spacing = l;
    t->world_size = (float)(n - 1) * l;
    t->tile_size = 2 * l;
    t->min_height = 0;
    t->max_height = 0;
    t->heights = (float *)zeroed_or_die(vertices, sizeof(float));
    t->loaded_heights = (float *)zeroed_or_die(vertices, sizeof(float));
    int triangles = triangle_count(*t);
    t->triangle_normals = (float *)zeroed_or_die((size_t)triangles * 3, sizeof(float));
    t->stale_normals = (uint32_t *)zeroed_or_die(bit_words(triangles), sizeof(uint32_t));
    memset(t->stale_normals, 0xff, bit_words(triangles) * sizeof(uint32_t));
    t->shading = (uint8_t *)allocate_or_die(vertices * 3);
    memset(t->shading, 128, vertices * 3);
    t->shadows = (uint8_t *)zeroed_or_die(vertices, 1);
    t->vertex_changed = (uint32_t *)zeroed_or_die(bit_words((int)vertices), sizeof(uint32_t));
    t->change_flags = 0;
    t->change_lock = 0;
    t->edit_counter = 1;
}

void enable_normal_changes(Terrain *t)
{
    if (!t->normal_changed)
        t->normal_changed = (uint32_t *)zeroed_or_die(bit_words(t->side * t->side), sizeof(uint32_t));
}

void free_terrain_arrays(Terrain *t)
{
    void *arrays[] = {t->heights, t->loaded_heights, t->triangle_normals, t->stale_normals, t->shading,
                      t->shadows, t->vertex_changed, t->normal_changed,   t->surfaces,      t->tile_map};
    for (void *a : arrays)
        if (a)
            release(a);
    // The renderer's data is freed by the renderer before this.
    *t = Terrain{};
}

static inline int clamp_index(int i, int last)
{
    i = i > 0 ? i : 0;
    return i < last ? i : last;
}

// Grid coordinate clamped into the field; NaN reads as 0. Outside the field
// this gives the border heights, as clamping every vertex index would.
static inline float field_coordinate(float world, float spacing, float last)
{
    float u = world / spacing;
    u = u > 0 ? u : 0;
    return u < last ? u : last;
}

// The parity rule done on the four corners of the cell, without branches
// (random contact points would mispredict them half the time): with s the
// parity flag and e the second-triangle flag, P0 is corner 2e + (s ^ e), P1 its
// neighbour along x (corner ^ 1) and P2 along z (corner ^ 2). |b - f| for b in
// {0, 1} is f or exactly 1 - f. All four corners are read before the triangle
// is known, so the reads of a far-flung query need not wait for the choice.
struct CellTriangle {
    const float *corner; // vertex (i, j)
    int k;               // P0's corner: 0 (i, j), 1 (i+1, j), 2 (i, j+1), 3 (i+1, j+1)
    float fu, fv;
    float inside_x, inside_z; // 0 where the point lies beyond the field along that axis
};

static inline CellTriangle cell_triangle(const Terrain &t, float x, float z)
{
    const int n = t.side;
    const float last = (float)(n - 1);
    float u = field_coordinate(x, t.spacing, last), v = field_coordinate(z, t.spacing, last);
    int i = (int)u, j = (int)v;
    i = i < n - 2 ? i : n - 2; // the far border belongs to the last cell
    j = j < n - 2 ? j : n - 2;
    int same = ((i ^ j) & 1) ^ 1;
    float fu = fabsf((float)same - (u - (float)i));
    float fv = v - (float)j;
    int second = fu + fv > 1;
    int k = 2 * second + (same ^ second);
    CellTriangle c;
    c.corner = t.heights + j * n + i;
    c.k = k;
    c.fu = fabsf((float)second - fu);
    c.fv = fabsf((float)second - fv);
    c.inside_x = (float)(x / t.spacing == u);
    c.inside_z = (float)(z / t.spacing == v);
    return c;
}

float terrain_height(const Terrain &t, float x, float z)
{
    CellTriangle c = cell_triangle(t, x, z);
    const float q[4] = {c.corner[0], c.corner[1], c.corner[t.side], c.corner[t.side + 1]};
    float h0 = q[c.k];
    return h0 + (q[c.k ^ 1] - h0) * c.fu + (q[c.k ^ 2] - h0) * c.fv;
}

// Picks a or b by a 0/1 flag without a branch (random contact points would
// mispredict one half the time) and without storing the pair to memory.
static inline float pick(float a, float b, int flag)
{
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    uint32_t mask = 0u - (uint32_t)flag;
    x = (x & ~mask) | (y & mask);
    float r;
    std::memcpy(&r, &x, 4);
    return r;
}

// e1 = P1 - P0 runs along x only and e2 = P2 - P0 along z only, so the cross
// product with its y made positive reduces to the two slopes scaled by L.
// With the sign of each edge folded in, the x slope is that of P0's row of the
// cell and the z slope that of P0's column (the same bits as the full product:
// only signs of exact values change).
// Beyond the field the border is extended flat, so the slope across it is dropped.
TerrainVector triangle_normal(const Terrain &t, float x, float z)
{
    CellTriangle c = cell_triangle(t, x, z);
    const float q0 = c.corner[0], q1 = c.corner[1], q2 = c.corner[t.side], q3 = c.corner[t.side + 1];
    float slope_x = pick(q1 - q0, q3 - q2, c.k >> 1) * c.inside_x;
    float slope_z = pick(q2 - q0, q3 - q1, c.k & 1) * c.inside_z;
    float l = t.spacing;
    return {-(slope_x * l), l * l, -(l * slope_z)};
}

// A point well inside triangle `column` (cell column column / 2, half
// column % 2) of cell row `row`: the cache and the queries then pick the same
// corners in the same order and cannot disagree.
static TerrainVector cached_triangle_point(const Terrain &t, int column, int row)
{
    int i = column >> 1;
    int half = column & 1;
    bool same_parity = ((i ^ row) & 1) == 0;
    float du = (half == 1) != same_parity ? 0.75f : 0.25f;
    float dv = half == 1 ? 0.75f : 0.25f;
    return {((float)i + du) * t.spacing, 0, ((float)row + dv) * t.spacing};
}

static const float *cached_triangle_normal(Terrain &t, int column, int row)
{
    int index = (2 * t.side - 2) * row + column;
    float *out = t.triangle_normals + 3 * index;
    if (bit_test(t.stale_normals, index)) {
        TerrainVector p = cached_triangle_point(t, column, row);
        TerrainVector n = triangle_normal(t, p.x, p.z);
        float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
        float k = len > 0 ? 1 / len : 0;
        out[0] = n.x * k;
        out[1] = n.y * k;
        out[2] = n.z * k;
        bit_clear(t.stale_normals, index);
    }
    return out;
}

TerrainVector vertex_normal(Terrain &t, int col, int row)
{
    int last_column = 2 * t.side - 3, last_row = t.side - 2;
    int columns[8], rows[8], count;
    if (((col ^ row) & 1) == 0) {
        count = 8;
        for (int k = 0; k < 8; k++) {
            columns[k] = 2 * col - 2 + (k & 3);
            rows[k] = row - 1 + (k >> 2);
        }
    } else {
        // Only one half of each of the four cells has this vertex as a corner.
        count = 4;
        int c[4] = {2 * col - 1, 2 * col + 1, 2 * col - 2, 2 * col};
        int r[4] = {row - 1, row - 1, row, row};
        for (int k = 0; k < 4; k++) {
            columns[k] = c[k];
            rows[k] = r[k];
        }
    }
    float sx = 0, sy = 0, sz = 0;
    for (int k = 0; k < count; k++) {
        const float *n =
            cached_triangle_normal(t, clamp_index(columns[k], last_column), clamp_index(rows[k], last_row));
        sx += n[0];
        sy += n[1];
        sz += n[2];
    }
    float len = sqrtf(sx * sx + sy * sy + sz * sz);
    if (len <= 0)
        return {0, 1, 0};
    return {sx / len, sy / len, sz / len};
}

void set_height(Terrain &t, int col, int row, float h)
{
    const int last = t.side - 1;
    if (col < 0 || row < 0 || col > last || row > last || t.change_lock)
        return;
    t.change_flags = terrain_changed_since_load | terrain_changed_since_save | terrain_changed_since_snapshot;
    if (h > t.max_height)
        t.max_height = h;
    if (h < t.min_height)
        t.min_height = h;
    t.heights[row * t.side + col] = h;
    for (int r = clamp_index(row - 1, last); r <= clamp_index(row + 1, last); r++)
        for (int c = clamp_index(col - 1, last); c <= clamp_index(col + 1, last); c++) {
            bit_set(t.vertex_changed, r * t.side + c);
            if (t.normal_changed)
                bit_set(t.normal_changed, r * t.side + c);
        }
    int last_column = 2 * t.side - 3, last_row = t.side - 2;
    for (int r = clamp_index(row - 1, last_row); r <= clamp_index(row, last_row); r++)
        for (int c = clamp_index(2 * col - 2, last_column); c <= clamp_index(2 * col + 1, last_column); c++)
            bit_set(t.stale_normals, (2 * t.side - 2) * r + c);
}

void restore_loaded_heights(Terrain &t)
{
    if (!t.heights || t.change_lock)
        return;
    for (int row = 0; row < t.side; row++)
        for (int col = 0; col < t.side; col++) {
            float h = t.loaded_heights[row * t.side + col];
            if (t.heights[row * t.side + col] != h)
                set_height(t, col, row, h);
        }
    t.change_flags &= ~terrain_changed_since_load;
}

uint32_t terrain_heights_hash(const Terrain &t)
{
    uint32_t h = 2166136261u;
    if (!t.heights)
        return h;
    const auto *bytes = reinterpret_cast<const uint8_t *>(t.heights);
    size_t n = sizeof(float) * static_cast<size_t>(t.side) * t.side;
    for (size_t i = 0; i < n; i++)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

static uint8_t shade_channel(float diffuse, float ambient, float k)
{
    float v = std::nearbyint((diffuse * k + ambient) * 0.5f * 255.0f);
    if (!(v > 0))
        return 0;
    return v > 255 ? 255 : (uint8_t)v;
}

void vertex_shading(Terrain &t, int col, int row, uint8_t rgb[3])
{
    TerrainVector n = vertex_normal(t, col, row);
    const float *sun = lighting.sun_direction;
    float d = n.x * sun[0] + n.y * sun[1] + n.z * sun[2];
    d = fminf(fmaxf(d, 0.0f), 1.0f);
    float s = t.shadows[row * t.side + col];
    float k = (1 - s / 255.0f) * d;
    for (int c = 0; c < 3; c++)
        rgb[c] = shade_channel(lighting.sun_color[c], lighting.ambient[c], k);
}

void reshade_changed(Terrain &t)
{
    int count = t.side * t.side;
    for (int w = 0; w < bit_words(count); w++) {
        if (!t.vertex_changed[w])
            continue;
        for (int i = w * 32; i < count && i < w * 32 + 32; i++)
            if (bit_test(t.vertex_changed, i)) {
                vertex_shading(t, i % t.side, i / t.side, t.shading + 3 * i);
                bit_clear(t.vertex_changed, i);
            }
    }
}
