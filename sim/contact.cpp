#include "sim/contact.h"

#include <algorithm>

#include "sim/world.h"
#include "track/terrain.h"

Vec3 fix_ground_normal(Vec3 n)
{
    if (n.y < 0) {
        if (n.x * n.x + n.z * n.z >= 1.0 / 1024)
            n.y = 0;
        else
            n = {0, 1, 0};
    }
    n = normalized(n);
    if (length_squared(n) == 0)
        return {0, 1, 0};
    return n;
}

dJointID add_soft_contact(dBodyID body1, dBodyID body2, const ContactHit &hit, double mu, double kp, double kd,
                          const Vec3 *fdir1)
{
    dContact c{};
    c.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
    c.surface.mu = mu;
    SoftParams soft = soft_params(kp, kd);
    c.surface.soft_erp = soft.erp;
    c.surface.soft_cfm = soft.cfm;
    c.geom.pos[0] = hit.point.x;
    c.geom.pos[1] = hit.point.y;
    c.geom.pos[2] = hit.point.z;
    c.geom.normal[0] = hit.normal.x;
    c.geom.normal[1] = hit.normal.y;
    c.geom.normal[2] = hit.normal.z;
    c.geom.depth = hit.depth;
    if (fdir1) {
        c.surface.mode |= dContactFDir1;
        c.fdir1[0] = fdir1->x;
        c.fdir1[1] = fdir1->y;
        c.fdir1[2] = fdir1->z;
    }
    dJointID j = dJointCreateContact(physics.world, physics.contacts, &c);
    dJointAttach(j, body1, body2);
    return j;
}

static Vec3 grid_vertex(const Terrain &t, int col, int row)
{
    int c = std::clamp(col, 0, t.side - 1), r = std::clamp(row, 0, t.side - 1);
    return {col * static_cast<double>(t.spacing), t.heights[r * t.side + c], row * static_cast<double>(t.spacing)};
}

void ground_cell(const Terrain &t, int i, int j, GroundTriangle out[2])
{
    Vec3 a = grid_vertex(t, i, j), b = grid_vertex(t, i + 1, j);
    Vec3 c = grid_vertex(t, i, j + 1), d = grid_vertex(t, i + 1, j + 1);
    // The split must match the height queries' parity rule (demos depend on it).
    if (((i ^ j) & 1) == 0) {
        out[0] = GroundTriangle{{a, d, b}};
        out[1] = GroundTriangle{{a, c, d}};
    } else {
        out[0] = GroundTriangle{{a, c, b}};
        out[1] = GroundTriangle{{b, c, d}};
    }
}

GroundTriangle ground_triangle(const Terrain &t, int i, int j, int half)
{
    GroundTriangle cell[2];
    ground_cell(t, i, j, cell);
    return cell[half];
}

// Far outside the field every cell is the border: a few suffice, so indices
// stop at a million. Floor and ceiling by truncation: these run for every
// sphere and wheel of every bike each tick, and the library calls cost more
// than the rest of the search setup.
static int cell_floor(double v)
{
    if (!(v > -1e6)) // NaN included: an empty range
        return -1000000;
    if (v >= 1e6)
        return 1000000;
    int i = static_cast<int>(v);
    return i > v ? i - 1 : i;
}

static int cell_ceil(double v)
{
    if (!(v > -1e6))
        return -1000000;
    if (v >= 1e6)
        return 1000000;
    int i = static_cast<int>(v);
    return i < v ? i + 1 : i;
}

void cells_around(const Terrain &t, double x, double z, double reach, int *c0, int *c1, int *r0, int *r1)
{
    double per_foot = 1.0 / t.spacing;
    *c0 = cell_floor((x - reach) * per_foot);
    *c1 = cell_ceil((x + reach) * per_foot);
    *r0 = cell_floor((z - reach) * per_foot);
    *r1 = cell_ceil((z + reach) * per_foot);
}

double highest_ground(const Terrain &t, int c0, int c1, int r0, int r1)
{
    // Clamping keeps the order of indices, so the clamped range holds exactly
    // the vertices the cells would read.
    int last = t.side - 1;
    int col0 = std::clamp(c0, 0, last), col1 = std::clamp(c1, 0, last);
    int row0 = std::clamp(r0, 0, last), row1 = std::clamp(r1, 0, last);
    float highest = t.heights[row0 * t.side + col0];
    for (int row = row0; row <= row1; row++) {
        const float *h = t.heights + row * t.side;
        for (int col = col0; col <= col1; col++)
            highest = std::max(highest, h[col]);
    }
    return highest;
}
