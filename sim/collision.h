// Collision of bikes with the ground, with scenery and with each other, done
// by our own geometry: tyres are tori tested against the height field's
// triangles, every other body carries a shape of spheres. Each touch becomes
// a contact joint in the world's contact group (or, for some bike-to-bike
// cases, a pair of forces).
#pragma once

#include <ode/ode.h>

#include "sim/bike.h"
#include "sim/contact.h"

struct CollisionShape;
struct Terrain;
struct GroundTriangle;

// A tyre: the points within r of the core circle of radius R around the axle
// (unit vector a through centre c) in the wheel's plane.
struct Torus {
    Vec3 centre;
    Vec3 axle;
    double core_radius; // R
    double tube_radius; // r
};

ContactHit torus_against_triangle(const Torus &torus, const GroundTriangle &triangle);
// The deepest contact over the triangles under the wheel, normal fixed.
ContactHit wheel_against_ground(const Terrain &t, const Torus &torus);
ContactHit sphere_against_ground(const Terrain &t, Vec3 centre, double radius);
// The tyre of one of the bike's wheels as it stands now.
Torus bike_wheel_torus(const Bike *bike, int wheel);

// Where a body stands: position and 3x4 ODE rotation.
struct BodyPose {
    Vec3 position;
    dMatrix3 rotation;
};
BodyPose body_pose(dBodyID body);

enum CollisionMode { collide_joint, collide_test_only, collide_force };

// Each sphere touching the ground makes one contact with the body.
bool shape_against_ground(CollisionShape *shape, dBodyID body, const BodyPose &pose, const Terrain &t);
bool shape_against_shape(CollisionShape *a, dBodyID body_a, const BodyPose &pose_a, CollisionShape *b, dBodyID body_b,
                         const BodyPose &pose_b, CollisionMode mode);

// The contact two spheres would make, before any joint or force.
struct SpherePairContact {
    bool touching;      // including coincident centres
    bool makes_contact; // false for coincident centres
    ContactHit hit;     // normal from sphere 1 towards sphere 2
    double mu, kp, kd;
};
struct SphereParams {
    Vec3 centre;
    double radius, mu, kp, kd;
};
SpherePairContact sphere_pair_contact(const SphereParams &s1, const SphereParams &s2);
// Joint mode: one contact with body 2 pushed away from body 1. Force mode:
// spring and damper forces on both bodies. Either body may be null.
bool sphere_against_sphere(const SphereParams &s1, dBodyID body1, const SphereParams &s2, dBodyID body2,
                           CollisionMode mode);

// Part bits of bike-against-bike and bike-against-shape results.
inline constexpr int part_frame = 1;
inline constexpr int part_front_wheel = 2;
inline constexpr int part_rear_wheel = 4;
inline constexpr int part_steering = 8;
inline constexpr int part_lower_fork = 16;
inline constexpr int part_swingarm = 32;
inline constexpr int part_rider = 64;

// Before the world step, for every simulated bike: tyres, body shapes, the
// rider upside down on the ground. Non-zero when anything touched.
int collision_pass(Bike *bike, const Terrain &t);
// Mode 0 offline, 1 online (the local player's bike is a). B's parts hit.
int bike_against_bike(Bike *a, Bike *b, int mode);

// A sphere around the frame that holds every part's reach, from the bodies'
// positions alone. Two bikes whose spheres are apart cannot touch: callers
// that test many pairs take each bike's once per tick and pass over those.
struct BikeBounds {
    Vec3 centre;
    double reach;
};
BikeBounds bike_bounds(const Bike *bike);
bool bounds_apart(const BikeBounds &a, const BikeBounds &b);

// Where a bike's parts stand, taken once and then used for every test
// against it while nothing moves: callers that collide many pairs take each
// bike's parts once per tick rather than once per pair.
struct BikeParts {
    Bike *bike;
    BikeBounds bounds;
    BodyPose pose[bike_body_count];
    Torus wheels[2];
    bool placed[bike_body_count]; // the part's shape holds its world centres
};
void take_parts(Bike *bike, const BikeBounds &bounds, BikeParts *parts);
// bike_against_bike on parts already taken; both sides' placed flags are kept.
int parts_against_parts(BikeParts *a, BikeParts *b, int mode);
// Scenery and start gates; body may be null for a fixed shape.
int bike_against_static_shape(Bike *bike, CollisionShape *shape, const BodyPose &pose, dBodyID body);

// The friction multiplier of the tyres: 1, less in arcade physics when leaning.
float tyre_friction_multiplier(const Bike *bike);

// True when the seven stock shapes read as one of the digests we ship.
bool stock_shapes_unmodified();
// The 40 hexadecimal digits of the stock shapes' digest.
void stock_shapes_digest(char out[41]);
