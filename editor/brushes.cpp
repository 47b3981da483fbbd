// The height brushes and "Snap". Every application works against the heights
// of the last snapshot (the reference), so holding a brush still never moves
// a vertex further than one application would.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{
// Positions off the terrain read the nearest border vertex, so the smoothing discs and snap cells
// may reach over the edge. The reference is stored row by row, side values to a row.
float ref_at(const Terrain &t, int col, int row)
{
    col = std::clamp(col, 0, t.side - 1);
    row = std::clamp(row, 0, t.side - 1);
    return editor.reference[(size_t)row * t.side + col];
}

// Full weight inside ri, then a smooth curve down to 0 at r: with ri = 2 and r = 6, d = 4 gives u
// = 0.5 and a weight of 0.5. Callers must keep d below r; then the division is not reached when ri
// equals r.
float falloff(float d, float r, float ri)
{
    if (d < ri)
        return 1;
    float u = (d - ri) / (r - ri);
    return 1 - 3 * u * u + 2 * u * u * u;
}

// Distance from v to the capsule's segment a -> p.
float segment_distance(float vx, float vz, float ax, float az, float px, float pz)
{
    float dx = px - ax, dz = pz - az;
    // t is the projection onto the segment times its squared length, which saves a division. When
    // a and p coincide both t and len2 are 0, so the first test returns the plain distance and the
    // division by len below is not reached.
    float t = (vx - ax) * dx + (vz - az) * dz;
    float len2 = dx * dx + dz * dz;
    if (t >= len2)
        return std::hypot(vx - px, vz - pz);
    if (t > 0) {
        float len = std::sqrt(len2);
        // The cross product divided by the segment's length is the perpendicular distance to its
        // line.
        return std::fabs((vx - ax) * dz - (vz - az) * dx) / len;
    }
    return std::hypot(vx - ax, vz - az);
}

// Columns c0..c1 and rows r0..r1 of vertices, both ends included.
struct Range {
    int c0, c1, r0, r1;
};

// The vertices around the whole stroke, rounded outwards: a still brush at x = 10 with r = 3 and
// spacing 2 covers columns 3 to 7. It is only a bounding box, so the caller still tests each
// vertex's distance.
Range stroke_range(const Terrain &t, float ax, float az, float px, float pz, float r)
{
    float l = t.spacing;
    int last = t.side - 1;
    Range g;
    g.c0 = std::clamp((int)std::floor((std::min(ax, px) - r) / l), 0, last);
    g.c1 = std::clamp((int)std::ceil((std::max(ax, px) + r) / l), 0, last);
    g.r0 = std::clamp((int)std::floor((std::min(az, pz) - r) / l), 0, last);
    g.r1 = std::clamp((int)std::ceil((std::max(az, pz) + r) / l), 0, last);
    return g;
}

// Means of the reference over discs of radius k vertices along one row,
// slid column by column instead of summed afresh.
void smooth_row(const Terrain &t, int row, int c0, int c1, int k, std::vector<float> &out)
{
    out.assign((size_t)(c1 - c0 + 1), 0);
    std::vector<int> half(2 * k - 1);
    // half holds the disc's half width for each row offset. For k = 2 the widths are 1, 2, 1,
    // which makes 3 + 5 + 3 = 11 samples.
    for (int di = -(k - 1); di <= k - 1; di++)
        half[di + k - 1] = (int)std::floor(std::sqrt((float)(k * k - di * di)));
    // The sum is carried along the whole row by adding and subtracting, so it is kept in double to
    // hold down the rounding error.
    double sum = 0;
    int count = 0;
    for (int di = -(k - 1); di <= k - 1; di++) {
        int w = half[di + k - 1];
        for (int dj = -w; dj <= w; dj++) {
            sum += ref_at(t, c0 + dj, row + di);
            count++;
        }
    }
    out[0] = (float)(sum / count);
    for (int c = c0 + 1; c <= c1; c++) {
        for (int di = -(k - 1); di <= k - 1; di++) {
            int w = half[di + k - 1];
            // Moving one column right adds the vertex entering on the right and drops the one
            // leaving on the left. count stays valid at the terrain's edge because ref_at repeats
            // border vertices instead of skipping them.
            sum += ref_at(t, c + w, row + di) - ref_at(t, c - 1 - w, row + di);
        }
        out[c - c0] = (float)(sum / count);
    }
}

float smudge_target(const Terrain &t, float vx, float vz, float ux, float uz, float s)
{
    float l = t.spacing;
    double sum = 0;
    int n = 0;
    // Averages the snapshot along the direction (ux, uz) in half-spacing steps: spacing 1 and s =
    // 2 sample at 0, 0.5, 1 and 1.5. With s at 0 or below there are no samples and the vertex
    // keeps its reference height.
    for (float o = 0; o < l * s; o += l / 2) {
        sum += reference_height(vx + ux * o, vz + uz * o);
        n++;
    }
    return n ? (float)(sum / n) : ref_at(t, (int)std::lround(vx / l), (int)std::lround(vz / l));
}

// The gradient's start point and the unit vector along it.
struct GradientFrame {
    float sx, sz, ex, ez;
};

float gradient_target(int tool, const GradientFrame &g, float vx, float vz, float ref)
{
    float dx = vx - g.sx, dz = vz - g.sz;
    float along = dx * g.ex + dz * g.ez;
    bool radial = tool == tool_gradient_radial_paint || tool == tool_gradient_radial_add;
    // Linear gradients measure distance along the axis. Radial ones use the distance from the
    // start, but behind it the distance from the axis line; both are equal where along is 0, so
    // the surface has no step there.
    float q = radial ? (along >= 0 ? std::hypot(dx, dz) : std::fabs(dx * g.ez - dz * g.ex)) : along;
    bool add = tool == tool_gradient_linear_add || tool == tool_gradient_radial_add;
    // The add tools put the profile on top of the reference height, the paint tools replace it.
    return (add ? ref : 0) + profile(q);
}

void finish_application(const Range &g)
{
    Terrain &t = *editor.terrain;
    editor.modified = true;
    editor.message = "Update needed!";
    mark_changed_block(g.c0, g.r0, g.c1, g.r1);
    t.edit_counter++;
}
} // namespace

float reference_height(float x, float z)
{
    // Only this local record is pointed at the snapshot, so terrain_height can do its usual lookup
    // without the live heights being touched.
    Terrain r = *editor.terrain;
    r.heights = editor.reference.data();
    return terrain_height(r, x, z);
}

void mark_changed_block(int c0, int r0, int c1, int r1)
{
    editor.lod_dirty = true;
    Terrain &t = *editor.terrain;
    // A snapshot may have reshaded these vertices already; their low-detail
    // texels are refilled all the same.
    mark_low_detail(t, c0 - 1, r0 - 1, c1 + 1, r1 + 1);
    if (!t.render || !t.render->block_dirty)
        return;
    GroundRender &r = *t.render;
    // Vertex indices are halved to entries, with one extra vertex on the low side: columns 8 to 9
    // become entries 3 to 4.
    int e0x = std::max(c0 - 1, 0) >> 1, e1x = c1 >> 1, e0z = std::max(r0 - 1, 0) >> 1, e1z = r1 >> 1;
    for (int bz = e0z / r.block_entries; bz <= e1z / r.block_entries && bz < r.block_side; bz++)
        for (int bx = e0x / r.block_entries; bx <= e1x / r.block_entries && bx < r.block_side; bx++)
            r.block_dirty[bz * r.block_side + bx] = 1;
    for (int level = r.ring_first; level <= ring_level_max; level++)
        for (int i = 0; i < ring_tiles * ring_tiles; i++) {
            GroundRing &ring = r.rings[level];
            int tx = ring.tile_x[i], tz = ring.tile_z[i];
            // A tile at a level spans 2^level entries, so the entry range is shifted to match. The
            // -1 stored for a stale tile cannot match again, since e0x is never negative.
            if (tx >= e0x >> level && tx <= e1x >> level && tz >= e0z >> level && tz <= e1z >> level)
                ring.tile_x[i] = -1;
        }
}

void apply_brush(float px, float pz)
{
    if (!editor.terrain)
        return;
    Terrain &t = *editor.terrain;
    int tool = editor.tool;
    float s = brush_strength();
    // The smudge point trails one unit behind the mouse as if on a string: at 0 with the mouse at
    // 5 it moves to 4. Until the mouse is a unit away there is no direction to smear from, so
    // nothing is applied.
    if (tool == tool_smudge) {
        float dx = editor.smudge_x - px, dz = editor.smudge_z - pz;
        float d = std::hypot(dx, dz);
        if (d < 1)
            return;
        editor.smudge_x = px + dx / d;
        editor.smudge_z = pz + dz / d;
    }
    // The stroke runs from the previous application's place to this one, so fast mouse movement
    // leaves no gaps. The first application has no anchor and covers a plain disc.
    float ax = editor.anchor_set ? editor.anchor_x : px, az = editor.anchor_set ? editor.anchor_z : pz;
    editor.anchor_set = true;
    editor.anchor_x = px;
    editor.anchor_z = pz;
    float r = brush_radius(), ri = brush_inner_radius(), l = t.spacing;
    Range g = stroke_range(t, ax, az, px, pz, r);
    int k = std::clamp((int)s, 1, 1024);
    float ux = editor.smudge_x - px, uz = editor.smudge_z - pz;
    float ulen = std::hypot(ux, uz);
    if (ulen > 0) {
        ux /= ulen;
        uz /= ulen;
    }
    GradientFrame frame{};
    if (editor.gradient >= 0) {
        const Gradient &gr = editor.gradients[editor.gradient];
        float len = std::hypot(gr.x1 - gr.x0, gr.z1 - gr.z0);
        // A gradient of zero length points along x instead of dividing by zero.
        frame = {gr.x0, gr.z0, len > 0 ? (gr.x1 - gr.x0) / len : 1, len > 0 ? (gr.z1 - gr.z0) / len : 0};
    }
    int submode = (int)widget_value(w_submode);
    bool gradient_tool = tool >= tool_gradient_linear_paint && tool <= tool_gradient_radial_add;
    std::vector<float> smooth;
    for (int row = g.r0; row <= g.r1; row++) {
        // The means are computed once per row, for the whole column range, before the vertices use
        // them.
        if (tool == tool_smooth)
            smooth_row(t, row, g.c0, g.c1, k, smooth);
        for (int col = g.c0; col <= g.c1; col++) {
            float vx = col * l, vz = row * l;
            float d = segment_distance(vx, vz, ax, az, px, pz);
            if (d >= r)
                continue;
            float w = falloff(d, r, ri);
            float ref = ref_at(t, col, row);
            float target = ref;
            if (tool == tool_raise)
                target = ref + s;
            else if (tool == tool_lower)
                target = ref - s;
            else if (tool == tool_smooth)
                target = smooth[col - g.c0];
            else if (tool == tool_smudge)
                target = smudge_target(t, vx, vz, ux, uz, s);
            else
                target = gradient_target(tool, frame, vx, vz, ref);
            float nh = ref + (target - ref) * w;
            float cur = vertex_height(t, col, row);
            // A vertex changes only if that takes it further from the reference than it already
            // is. With ref 10 and strength 2 the first pass reaches 12 and later passes stop here;
            // overlapping strokes likewise keep the largest change instead of adding up.
            if (!(std::fabs(nh - ref) > std::fabs(cur - ref)))
                continue;
            if (gradient_tool) {
                // For gradients strength is the share of the change made per application, stopped
                // at the full height: from 0 to 8 with strength 0.25 the vertex goes 2, 4, 6, 8.
                float gs = std::clamp(s, 0.0f, 1.0f);
                float c2 = cur + (nh - ref) * gs;
                nh = nh >= ref ? std::min(nh, c2) : std::max(nh, c2);
            }
            // The limit is the reference, not the current height, so a barred change ends at the
            // snapshot's height.
            if (submode == submode_raise_only)
                nh = std::max(nh, ref);
            else if (submode == submode_lower_only)
                nh = std::min(nh, ref);
            if (nh != cur)
                set_height(t, col, row, nh);
        }
    }
    finish_application(g);
}

void apply_snap(float px, float pz)
{
    if (!editor.terrain)
        return;
    Terrain &t = *editor.terrain;
    float s = brush_strength(), l = t.spacing;
    int k = 0;
    // Finds the smallest power-of-two cell at least s wide: spacing 1 and s = 5 give k = 3, a cell
    // of 8 vertices. The cap of 30 keeps 1 << k within an int.
    while (s > l * std::exp2((float)k) && k < 30)
        k++;
    int b = 1 << k, last = t.side - 1;
    auto corner = [&](float p) {
        int c = (int)std::floor(p / l);
        // Rounds down to a multiple of b. Integer division truncates towards zero, so negatives
        // are rounded on their magnitude: with b = 4, 13 becomes 12 and -3 becomes -4, before
        // clamping.
        c = c >= 0 ? c / b * b : -((-c + b - 1) / b) * b;
        return std::clamp(c, 0, last);
    };
    Range g;
    g.c0 = corner(px);
    g.r0 = corner(pz);
    g.c1 = std::min(g.c0 + b, last);
    g.r1 = std::min(g.r0 + b, last);
    float h00 = ref_at(t, g.c0, g.r0), h10 = ref_at(t, g.c0 + b, g.r0);
    float h01 = ref_at(t, g.c0, g.r0 + b), h11 = ref_at(t, g.c0 + b, g.r0 + b);
    // Neighbouring cells split along opposite diagonals, in a checkerboard.
    bool main_diagonal = ((g.c0 / b) & 1) == ((g.r0 / b) & 1);
    for (int row = g.r0; row <= g.r1; row++)
        for (int col = g.c0; col <= g.c1; col++) {
            float u = (float)(col - g.c0) / b, v = (float)(row - g.r0) / b;
            float h;
            // Each branch is the plane through three corners of the cell, so the vertices land on
            // two flat triangles that meet along the diagonal. Only the snapshot's corner heights
            // are used, so repeating the snap gives the same result.
            if (main_diagonal)
                h = u >= v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
            else
                h = u + v <= 1 ? h00 + u * (h10 - h00) + v * (h01 - h00)
                               : h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
            if (h != vertex_height(t, col, row))
                set_height(t, col, row, h);
        }
    finish_application(g);
}
