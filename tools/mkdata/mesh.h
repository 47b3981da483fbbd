// Building meshes from simple solids for the generated models. Texture
// coordinates are given as a rectangle of the picture (fractions, v from the
// picture's top), so each solid is painted from one area of its texture.
#pragma once

#include <string>
#include <vector>

#include "render/model.h"

struct Vec3 {
    float x, y, z;
};
inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
Vec3 cross(Vec3 a, Vec3 b);
float dot(Vec3 a, Vec3 b);
Vec3 unit(Vec3 a);

struct UvRect {
    float u0, v0, u1, v1;
};

// Up to four bones per vertex; bone -1 = unskinned.
struct Skin {
    int bone[4] = {-1, -1, -1, -1};
    float weight[4] = {0, 0, 0, 0};
};
// The skin of a vertex at p: set by the rider builder, null for rigid models.
using SkinFunction = Skin (*)(Vec3 p);

struct Mesh {
    int bone_count = 0;
    SkinFunction skin = nullptr;
    std::vector<Vec3> positions, normals;
    std::vector<float> uv; // 2 per vertex, v from the picture's top
    std::vector<Skin> skins;
    std::vector<int> triangles;

    int vertex(Vec3 p, Vec3 n, float u, float v);
    void triangle(int a, int b, int c) { triangles.insert(triangles.end(), {a, b, c}); }
    void quad(int a, int b, int c, int d)
    {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    void translate(Vec3 by, size_t from_vertex = 0);
};

// Fraction of the full segment counts the curved shapes are built with: 1 for
// a model itself, less for its distant level-of-detail variants.
extern float mesh_detail;
// n segments at the current detail, never fewer than `least`.
int detail_segments(int n, int least);
// The distance in feet a distant variant is drawn from; 0 for a model itself.
extern float mesh_distance;
// Whether a feature `size` feet across still covers a pixel from
// mesh_distance (a 1280-pixel view about 106 degrees wide: some 480 pixels
// to the radian). Smaller ones are left out of the variant.
bool detail_shows(float size);

// A box with its own axes (unit x, y, z): centre and half sizes.
void add_box(Mesh &m, Vec3 centre, Vec3 half, UvRect uv, Vec3 ax = {1, 0, 0}, Vec3 ay = {0, 1, 0}, Vec3 az = {0, 0, 1});
// A tube from a to b with radii ra and rb, in `pieces` rings along its
// length (the picture running along the first and back along the next); its
// ends capped unless `capped` is false (spokes: too thin for a cap to show).
void add_tube(Mesh &m, Vec3 a, Vec3 b, float ra, float rb, int sides, UvRect uv, int pieces = 1, bool capped = true);
// A torus around `centre` in the plane perpendicular to the x axis (a wheel):
// ring radius R, section radius r.
void add_torus(Mesh &m, Vec3 centre, float R, float r, int ring, int sides, UvRect uv);
// An ellipsoid.
void add_ellipsoid(Mesh &m, Vec3 centre, Vec3 radii, int slices, int stacks, UvRect uv);
// A flat quad with corners a, b, c, d (counter-clockwise seen from the front).
void add_plate(Mesh &m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, UvRect uv, bool two_sided = true);

// One part: lit with a little shine.
ModelPart mesh_part(const Mesh &m, float shininess = 16, float specular = 0.3f);
std::string model_text(const std::vector<ModelPart> &parts);
