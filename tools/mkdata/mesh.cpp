/*
 * Builds triangle meshes from boxes, tubes, tori, ellipsoids and plates, and turns them into model
 * parts and text. A Mesh gathers any number of solids: each builder appends its vertices through
 * Mesh::vertex and joins them by the indices it gets back or counts from the current vertex count.
 * The curved solids read the shared mesh_detail for their segment counts, while model code asks
 * detail_shows, which reads mesh_distance, whether to add a feature. Both globals must therefore
 * be set before a build starts. mesh_part copies the mesh, so any translate has to come before it.
 */
#include "tools/mkdata/mesh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265f;

// The helper axis must not be parallel to d, or the cross product would vanish. Y serves until d
// is within about 26 degrees of vertical, then x takes over.
Vec3 any_perpendicular(Vec3 d)
{
    Vec3 other = std::fabs(d.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    return unit(cross(d, other));
}
} // namespace

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector becomes straight up instead of dividing by zero, so a tube of no length still gets
// a usable axis.
Vec3 unit(Vec3 a)
{
    float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1 / l) : Vec3{0, 1, 0};
}

// Positions, normals and skins grow by one entry and uv by two, which keeps them in step. Normals
// may be passed at any length. The skin is chosen from the position given here, so a later
// translate doesn't change it.
int Mesh::vertex(Vec3 p, Vec3 n, float u, float v)
{
    positions.push_back(p);
    normals.push_back(unit(n));
    uv.push_back(u);
    uv.push_back(v);
    skins.push_back(skin ? skin(p) : Skin{});
    return (int)positions.size() - 1;
}

void Mesh::translate(Vec3 by, size_t from_vertex)
{
    for (size_t i = from_vertex; i < positions.size(); i++)
        positions[i] = positions[i] + by;
}

// Each face has four vertices of its own, so that its normal stays flat and the picture rectangle
// covers it whole. The axes must be right-handed, or the faces wind inwards.
void add_box(Mesh &m, Vec3 c, Vec3 h, UvRect uv, Vec3 ax, Vec3 ay, Vec3 az)
{
    Vec3 axes[3] = {ax, ay, az};
    float half[3] = {h.x, h.y, h.z};
    for (int f = 0; f < 6; f++) {
        int k = f / 2;
        float sign = f % 2 ? -1.0f : 1.0f;
        Vec3 n = axes[k] * sign;
        Vec3 s = axes[(k + 1) % 3] * half[(k + 1) % 3];
        Vec3 t = axes[(k + 2) % 3] * half[(k + 2) % 3];
        // Turning one edge direction round keeps the corners counter-clockwise from outside on the
        // negative faces too.
        if (sign < 0)
            s = s * -1;
        Vec3 centre = c + n * half[k];
        int a = m.vertex(centre - s - t, n, uv.u0, uv.v1);
        int b = m.vertex(centre + s - t, n, uv.u1, uv.v1);
        int cc = m.vertex(centre + s + t, n, uv.u1, uv.v0);
        int d = m.vertex(centre - s + t, n, uv.u0, uv.v0);
        m.quad(a, b, cc, d);
    }
}

float mesh_detail = 1;

// For example, 32 segments at detail 0.35 give 11, while 10 at 0.05 round to 1 and are raised to
// `least`.
int detail_segments(int n, int least)
{
    return std::max(least, static_cast<int>(std::lround(n * mesh_detail)));
}

float mesh_distance = 0;

// A feature of 0.14 ft spans 67 pixels at one foot, so it stays in the variant for 64 ft and goes
// from the one for 128 ft.
bool detail_shows(float size)
{
    constexpr float pixels_per_radian = 480;
    return mesh_distance <= 0 || size * pixels_per_radian >= mesh_distance;
}

void add_tube(Mesh &m, Vec3 a, Vec3 b, float ra, float rb, int sides, UvRect uv, int pieces, bool capped)
{
    sides = detail_segments(sides, 3);
    pieces = std::max(pieces, 1);
    Vec3 d = unit(b - a);
    Vec3 p = any_perpendicular(d), q = cross(d, p);
    int base = (int)m.positions.size();
    // The last column repeats the first in place but carries u1, so the picture doesn't run
    // backwards across the seam.
    for (int i = 0; i <= sides; i++) {
        float t = 2 * pi * i / sides;
        Vec3 n = p * std::cos(t) + q * std::sin(t);
        float u = uv.u0 + (uv.u1 - uv.u0) * i / sides;
        for (int k = 0; k <= pieces; k++) {
            float f = (float)k / pieces;
            m.vertex(a + (b - a) * f + n * (ra + (rb - ra) * f), n, u, k % 2 ? uv.v0 : uv.v1);
        }
    }
    for (int i = 0; i < sides; i++)
        for (int k = 0; k < pieces; k++) {
            int v = base + i * (pieces + 1) + k, w = v + pieces + 1;
            m.quad(v, w, w + 1, v + 1);
        }
    // The caps need their own vertices because their normals point along the axis. Their rims
    // close by wrapping the index, with no seam column, since every rim vertex has the same
    // texture coordinates.
    for (int end = 0; capped && end < 2; end++) {
        Vec3 centre = end ? b : a, n = end ? d : d * -1;
        float r = end ? rb : ra;
        int middle = m.vertex(centre, n, (uv.u0 + uv.u1) / 2, (uv.v0 + uv.v1) / 2);
        int first = (int)m.positions.size();
        for (int i = 0; i < sides; i++) {
            float t = 2 * pi * i / sides;
            m.vertex(centre + (p * std::cos(t) + q * std::sin(t)) * r, n, uv.u0, uv.v0);
        }
        for (int i = 0; i < sides; i++) {
            int j = first + (i + 1) % sides;
            // The two ends face opposite ways, so their triangles wind in opposite orders.
            if (end)
                m.triangle(middle, first + i, j);
            else
                m.triangle(middle, j, first + i);
        }
    }
}

void add_torus(Mesh &m, Vec3 c, float R, float r, int ring, int sides, UvRect uv)
{
    ring = detail_segments(ring, 8);
    sides = detail_segments(sides, 3);
    int base = (int)m.positions.size();
    for (int i = 0; i <= ring; i++) {
        float a = 2 * pi * i / ring;
        Vec3 radial = {0, std::cos(a), std::sin(a)};
        // The picture runs along eight segments and back along the next eight,
        // so that no quad spans it backwards (which would also pull in coarse
        // mip levels blended with the neighbouring pictures of the sheet).
        int t = i % 16;
        float along = (t <= 8 ? t : 16 - t) / 8.0f;
        for (int j = 0; j <= sides; j++) {
            float b = 2 * pi * j / sides;
            Vec3 n = radial * std::cos(b) + Vec3{1, 0, 0} * std::sin(b);
            m.vertex(c + radial * R + n * r, n, uv.u0 + (uv.u1 - uv.u0) * j / sides, uv.v0 + (uv.v1 - uv.v0) * along);
        }
    }
    for (int i = 0; i < ring; i++)
        for (int j = 0; j < sides; j++) {
            int k = base + i * (sides + 1) + j;
            m.quad(k, k + 1, k + sides + 2, k + sides + 1);
        }
}

void add_ellipsoid(Mesh &m, Vec3 c, Vec3 radii, int slices, int stacks, UvRect uv)
{
    slices = detail_segments(slices, 4);
    stacks = detail_segments(stacks, 3);
    int base = (int)m.positions.size();
    for (int i = 0; i <= stacks; i++) {
        float phi = pi * i / stacks;
        for (int j = 0; j <= slices; j++) {
            float th = 2 * pi * j / slices;
            Vec3 s = {std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th)};
            Vec3 p = {c.x + radii.x * s.x, c.y + radii.y * s.y, c.z + radii.z * s.z};
            // Dividing by the radii makes the normal perpendicular to a stretched surface, which
            // the sphere's direction alone wouldn't be. No radius may be zero.
            Vec3 n = {s.x / radii.x, s.y / radii.y, s.z / radii.z};
            m.vertex(p, n, uv.u0 + (uv.u1 - uv.u0) * j / slices, uv.v0 + (uv.v1 - uv.v0) * i / stacks);
        }
    }
    for (int i = 0; i < stacks; i++)
        for (int j = 0; j < slices; j++) {
            int k = base + i * (slices + 1) + j;
            // All vertices of the first and last rows coincide at a pole, so one triangle of each
            // quad there would have no area and is left out.
            if (i > 0)
                m.triangle(k, k + slices + 1, k + 1);
            if (i < stacks - 1)
                m.triangle(k + 1, k + slices + 1, k + slices + 2);
        }
}

void add_plate(Mesh &m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, UvRect uv, bool two_sided)
{
    Vec3 n = unit(cross(b - a, d - a));
    int i = m.vertex(a, n, uv.u0, uv.v1), j = m.vertex(b, n, uv.u1, uv.v1);
    int k = m.vertex(c, n, uv.u1, uv.v0), l = m.vertex(d, n, uv.u0, uv.v0);
    m.quad(i, j, k, l);
    if (two_sided) {
        Vec3 back = n * -1;
        i = m.vertex(a, back, uv.u0, uv.v1), j = m.vertex(b, back, uv.u1, uv.v1);
        k = m.vertex(c, back, uv.u1, uv.v0), l = m.vertex(d, back, uv.u0, uv.v0);
        // The reversed order makes the back face the other way. Corners keep their texture
        // coordinates, so the picture is mirrored from behind.
        m.quad(i, l, k, j);
    }
}

ModelPart mesh_part(const Mesh &m, float shininess, float specular)
{
    ModelPart p{};
    p.name = "";
    // The mode holds the shininess here; chrome_part and block_model replace it for reflecting
    // materials.
    p.mode = shininess;
    p.reflectivity = 1;
    p.colour[0] = p.colour[1] = p.colour[2] = specular;
    p.colour[3] = 1;
    p.bone_count = m.bone_count;
    p.vertex_count = (int)m.positions.size();
    for (size_t i = 0; i < m.positions.size(); i++) {
        const Vec3 &v = m.positions[i], &n = m.normals[i];
        p.positions.insert(p.positions.end(), {v.x, v.y, v.z});
        p.normals.insert(p.normals.end(), {n.x, n.y, n.z});
        p.texcoords.insert(p.texcoords.end(), {m.uv[2 * i], m.uv[2 * i + 1]});
        if (m.bone_count > 0) {
            const Skin &s = m.skins[i];
            for (int k = 0; k < bone_influences; k++) {
                // Unused influences become bone 0 with weight 0, so every vertex fills the same
                // number of slots.
                p.bones.push_back(s.bone[k] < 0 ? 0 : s.bone[k]);
                p.weights.push_back(s.bone[k] < 0 ? 0 : s.weight[k]);
            }
        }
    }
    if (m.bone_count > 0) {
        p.rest_positions = p.positions;
        p.rest_normals = p.normals;
    }
    p.triangle_count = (int)m.triangles.size() / 3;
    p.triangles = m.triangles;
    return p;
}

std::string model_text(const std::vector<ModelPart> &parts)
{
    return jm_text(parts, "rider");
}
