// Small double-precision vector helpers for the collision geometry.
#pragma once

#include <cmath>

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a)
{
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, Vec3 a)
{
    return a * s;
}
inline double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed and order-sensitive: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), and swapping the
// arguments flips the sign, which would turn a triangle's normal downwards.
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length_squared(Vec3 a)
{
    return dot(a, a);
}
inline double length(Vec3 a)
{
    return std::sqrt(dot(a, a));
}
// A zero vector comes back unchanged instead of causing a division by zero, so the result is not
// always of unit length; fix_ground_normal tests for that case.
inline Vec3 normalized(Vec3 a)
{
    double l = length(a);
    return l > 0 ? a * (1 / l) : a;
}
inline Vec3 vec3(const double *p)
{
    return {p[0], p[1], p[2]};
}
inline Vec3 vec3(const float *p)
{
    return {p[0], p[1], p[2]};
}
// Narrowing to float rounds each component, so a stored vector read back may differ slightly.
inline void store(Vec3 a, float *out)
{
    out[0] = static_cast<float>(a.x);
    out[1] = static_cast<float>(a.y);
    out[2] = static_cast<float>(a.z);
}
