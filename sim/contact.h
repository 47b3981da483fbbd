// Contacts as the collision code hands them to the physics world, and the
// ground-contact helpers shared by tyres, shapes and the dab test.
#pragma once

#include <ode/ode.h>

#include "sim/collision_math.h"

struct Terrain;

// One touch of something against the ground or another body. The normal
// pushes the first body of the contact away.
struct ContactHit {
    bool found;
    Vec3 point;
    Vec3 normal;
    double depth;
};

// Ground normals never point down: an overhang's normal is laid flat, and one
// that was almost straight down becomes straight up. Returns a unit vector.
Vec3 fix_ground_normal(Vec3 n);

// A soft contact joint in the contact group: spring kp and damper kd over one
// tick, friction mu with the friction pyramid in both directions. fdir1 when not
// null is the first friction direction. Either body may be null for the world.
dJointID add_soft_contact(dBodyID body1, dBodyID body2, const ContactHit &hit, double mu, double kp, double kd,
                          const Vec3 *fdir1 = nullptr);

// The triangles of the height field: cell (col, row) half 0 or 1, with
// world vertices whose normal (v1 - v0) x (v2 - v0) points up. Vertex
// indices are clamped to the grid, so cells beyond it carry the border.
struct GroundTriangle {
    Vec3 v[3];
};
GroundTriangle ground_triangle(const Terrain &t, int col, int row, int half);
// Both triangles of a cell, reading its four corners once.
void ground_cell(const Terrain &t, int col, int row, GroundTriangle out[2]);

// Cells overlapped by the square of half-side `reach` around (x, z):
// columns [*c0, *c1) and rows [*r0, *r1).
void cells_around(const Terrain &t, double x, double z, double reach, int *c0, int *c1, int *r0, int *r1);

// The highest vertex of the cells [c0, c1) x [r0, r1), border included: a
// body above it by more than its reach cannot touch any of their triangles.
double highest_ground(const Terrain &t, int c0, int c1, int r0, int r1);

// Slack added to every early rejection by distance, so that rounding (world
// centres are kept in floats) can never cull a pair the exact test would take.
inline constexpr double cull_margin = 1.0 / 64;
