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

GroundTriangle ground_triangle(const Terrain &t, int i, int j, int half)
{
    Vec3 a = grid_vertex(t, i, j), b = grid_vertex(t, i + 1, j);
    Vec3 c = grid_vertex(t, i, j + 1), d = grid_vertex(t, i + 1, j + 1);
    GroundTriangle tri;
    // The split must match the height queries' parity rule (demos depend on it).
    if (((i ^ j) & 1) == 0)
        tri = half == 0 ? GroundTriangle{{a, d, b}} : GroundTriangle{{a, c, d}};
    else
        tri = half == 0 ? GroundTriangle{{a, c, b}} : GroundTriangle{{b, c, d}};
    return tri;
}

void cells_around(const Terrain &t, double x, double z, double reach, int *c0, int *c1, int *r0, int *r1)
{
    double l = t.spacing;
    // Far outside the field every cell is the border: a few suffice.
    auto cell = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    *c0 = cell(std::floor((x - reach) / l));
    *c1 = cell(std::ceil((x + reach) / l));
    *r0 = cell(std::floor((z - reach) / l));
    *r1 = cell(std::ceil((z + reach) / l));
}
