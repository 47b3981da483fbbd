// Body shapes against the ground, against each other and against scenery;
// the collision pass of one bike.
#include "sim/collision.h"

#include <algorithm>

#include "sim/bike.h"
#include "sim/collision_shape.h"
#include "sim/tyre.h"
#include "sim/world.h"
#include "track/terrain.h"

// Body shapes touch the ground with a stiff spring of their own, whatever
// their file says: the file's values are for touching other bikes.
static constexpr double shape_ground_kp = 2500;
static constexpr double shape_ground_kd = 250;
// Sphere contacts never push harder than this at their depth.
static constexpr double max_sphere_force = 2500;

BodyPose body_pose(dBodyID body)
{
    BodyPose pose;
    pose.position = vec3(dBodyGetPosition(body));
    const dReal *r = dBodyGetRotation(body);
    for (int i = 0; i < 12; i++)
        pose.rotation[i] = r[i];
    return pose;
}

static Vec3 to_world(const BodyPose &pose, const float *local)
{
    const dReal *r = pose.rotation;
    Vec3 p = vec3(local);
    return pose.position + Vec3{r[0] * p.x + r[1] * p.y + r[2] * p.z, r[4] * p.x + r[5] * p.y + r[6] * p.z,
                                r[8] * p.x + r[9] * p.y + r[10] * p.z};
}

static void place_shape(CollisionShape *shape, const BodyPose &pose)
{
    for (int i = 0; i < shape->sphere_count; i++)
        store(to_world(pose, shape->spheres[i].centre), shape->world_centres[i]);
}

static SphereParams sphere_params(const CollisionShape *shape, int i)
{
    const CollisionSphere &s = shape->spheres[i];
    return {vec3(shape->world_centres[i]), s.radius, s.friction, s.kp, s.kd};
}

// The highest ground under the whole shape. When the shape stands higher
// above it than its bounding radius, every sphere of it would be found clear
// on its own; a sphere standing higher above it than its radius would too.
static double ground_under_shape(const CollisionShape *shape, const BodyPose &pose, const Terrain &t)
{
    double reach = shape->bounding_radius + cull_margin;
    int c0, c1, r0, r1;
    cells_around(t, pose.position.x, pose.position.z, reach, &c0, &c1, &r0, &r1);
    return highest_ground(t, c0, c1, r0, r1);
}

bool shape_against_ground(CollisionShape *shape, dBodyID body, const BodyPose &pose, const Terrain &t)
{
    if (!shape)
        return false;
    double ground = ground_under_shape(shape, pose, t);
    if (pose.position.y - (shape->bounding_radius + cull_margin) - ground > cull_margin)
        return false;
    place_shape(shape, pose);
    bool touched = false;
    for (int i = 0; i < shape->sphere_count; i++) {
        double y = shape->world_centres[i][1];
        if (y - shape->spheres[i].radius - ground > cull_margin)
            continue;
        ContactHit hit = sphere_against_ground(t, vec3(shape->world_centres[i]), shape->spheres[i].radius);
        if (!hit.found)
            continue;
        add_soft_contact(body, nullptr, hit, shape->spheres[i].friction, shape_ground_kp, shape_ground_kd);
        touched = true;
    }
    return touched;
}

SpherePairContact sphere_pair_contact(const SphereParams &s1, const SphereParams &s2)
{
    SpherePairContact c{};
    Vec3 gap = s2.centre - s1.centre;
    double d2 = length_squared(gap), reach = s1.radius + s2.radius;
    if (d2 >= reach * reach)
        return c;
    c.touching = true;
    double smaller = std::min(s1.radius, s2.radius);
    // Coincident centres give no direction to push along.
    if (d2 < 1.0 / 256 && d2 < smaller * smaller / 256)
        return c;
    double d = std::sqrt(d2);
    c.makes_contact = true;
    c.hit.found = true;
    c.hit.depth = reach - d;
    c.hit.normal = gap * (1 / d);
    c.hit.point = s1.centre + gap * ((s1.radius - c.hit.depth / 2) / d);
    c.mu = std::min(s1.mu, s2.mu);
    c.kp = std::min(s1.kp, s2.kp);
    c.kd = std::min(s1.kd, s2.kd);
    if (c.kp * c.hit.depth > max_sphere_force)
        c.kp = max_sphere_force / c.hit.depth;
    return c;
}

static void push_apart(const SpherePairContact &c, dBodyID body1, dBodyID body2)
{
    const ContactHit &h = c.hit;
    dVector3 v1 = {0, 0, 0}, v2 = {0, 0, 0};
    if (body1)
        dBodyGetPointVel(body1, h.point.x, h.point.y, h.point.z, v1);
    if (body2)
        dBodyGetPointVel(body2, h.point.x, h.point.y, h.point.z, v2);
    double closing = std::clamp(dot(vec3(v1) - vec3(v2), h.normal), -1000.0, 1000.0);
    Vec3 f = h.normal * (closing * c.kd + h.depth * c.kp);
    if (body2 && dBodyIsEnabled(body2))
        dBodyAddForceAtPos(body2, f.x, f.y, f.z, h.point.x, h.point.y, h.point.z);
    if (body1 && dBodyIsEnabled(body1))
        dBodyAddForceAtPos(body1, -f.x, -f.y, -f.z, h.point.x, h.point.y, h.point.z);
}

bool sphere_against_sphere(const SphereParams &s1, dBodyID body1, const SphereParams &s2, dBodyID body2,
                           CollisionMode mode)
{
    SpherePairContact c = sphere_pair_contact(s1, s2);
    if (!c.touching)
        return false;
    if (!c.makes_contact || mode == collide_test_only)
        return true;
    if (mode == collide_force)
        push_apart(c, body1, body2);
    else
        add_soft_contact(body2, body1, c.hit, c.mu, c.kp, c.kd);
    return true;
}

// Both shapes already placed. A sphere of A farther from B's reference point
// than B's bounding radius allows cannot touch any sphere of B.
static bool placed_shapes_touch(const CollisionShape *a, dBodyID body_a, const CollisionShape *b, dBodyID body_b,
                                Vec3 b_position, CollisionMode mode)
{
    bool touched = false;
    for (int i = 0; i < a->sphere_count; i++) {
        SphereParams s1 = sphere_params(a, i);
        double reach = s1.radius + b->bounding_radius + cull_margin;
        if (length_squared(s1.centre - b_position) >= reach * reach)
            continue;
        for (int j = 0; j < b->sphere_count; j++)
            touched |= sphere_against_sphere(s1, body_a, sphere_params(b, j), body_b, mode);
    }
    return touched;
}

// Callers sum the reach in the precision their test always used (the shapes'
// radii in float), so that a pair on the very edge is decided as before.
static bool apart(Vec3 a, Vec3 b, double reach)
{
    return length_squared(b - a) >= reach * reach;
}

bool shape_against_shape(CollisionShape *a, dBodyID body_a, const BodyPose &pose_a, CollisionShape *b, dBodyID body_b,
                         const BodyPose &pose_b, CollisionMode mode)
{
    if (!a || !b)
        return false;
    if (apart(pose_a.position, pose_b.position, a->bounding_radius + b->bounding_radius))
        return false;
    place_shape(a, pose_a);
    place_shape(b, pose_b);
    return placed_shapes_touch(a, body_a, b, body_b, pose_b.position, mode);
}

// A sphere against a tyre: the tyre acts as a sphere of its section radius
// at the core-circle point nearest the sphere.
static bool sphere_against_torus(const SphereParams &s, dBodyID body, const Torus &w, dBodyID wheel, CollisionMode mode)
{
    Vec3 q = s.centre - w.centre;
    Vec3 inplane = q - w.axle * dot(q, w.axle);
    double l = length(inplane);
    if (l < 1e-12)
        return false; // on the axle: the hub's sphere shapes handle it
    SphereParams core{w.centre + inplane * (w.core_radius / l), w.tube_radius, s.mu, s.kp, s.kd};
    return sphere_against_sphere(s, body, core, wheel, mode);
}

// The shape is placed already.
static bool placed_shape_against_torus(const CollisionShape *shape, dBodyID body, const Torus &w, dBodyID wheel,
                                       CollisionMode mode)
{
    bool touched = false;
    for (int i = 0; i < shape->sphere_count; i++)
        touched |= sphere_against_torus(sphere_params(shape, i), body, w, wheel, mode);
    return touched;
}

static int part_bit(int body)
{
    static const int bits[bike_body_count] = {part_frame,      part_front_wheel, part_rear_wheel, part_steering,
                                              part_lower_fork, part_swingarm,    part_rider};
    return bits[body];
}

BikeBounds bike_bounds(const Bike *b)
{
    const BikeModel &m = b->model;
    BikeBounds bounds{vec3(dBodyGetPosition(b->bodies[body_frame])), 0};
    for (int part = 0; part < bike_body_count; part++) {
        const CollisionShape *shape = b->resources.shapes[part];
        double reach = shape ? shape->bounding_radius : 0;
        if (part == body_front_wheel)
            reach = std::max(reach, static_cast<double>(m.front_rim_radius) + m.front_tyre_radius);
        if (part == body_rear_wheel)
            reach = std::max(reach, static_cast<double>(m.rear_rim_radius) + m.rear_tyre_radius);
        reach += length(vec3(dBodyGetPosition(b->bodies[part])) - bounds.centre);
        bounds.reach = std::max(bounds.reach, reach);
    }
    bounds.reach += cull_margin;
    return bounds;
}

void take_parts(Bike *b, const BikeBounds &bounds, BikeParts *parts)
{
    parts->bike = b;
    parts->bounds = bounds;
    for (int part = 0; part < bike_body_count; part++) {
        parts->pose[part] = body_pose(b->bodies[part]);
        parts->placed[part] = false;
    }
    for (int wheel = wheel_front; wheel <= wheel_rear; wheel++)
        parts->wheels[wheel] = bike_wheel_torus(b, wheel);
}

// One shape of the other side against all of the bike's parts; B's part bits.
// `front_wheel_mode` is used against B's front wheel.
// `placed` tells whether the shape holds its world centres already, and is
// set once it does.
static int shape_against_bike(CollisionShape *shape, dBodyID body, const BodyPose &pose, bool *placed, BikeParts *b,
                              CollisionMode mode, CollisionMode front_wheel_mode)
{
    if (!shape || apart(pose.position, b->bounds.centre, shape->bounding_radius + b->bounds.reach))
        return 0;
    auto place = [&] {
        if (!*placed)
            place_shape(shape, pose);
        *placed = true;
    };
    int hit = 0;
    for (int wheel = wheel_front; wheel <= wheel_rear; wheel++) {
        int part = wheel == wheel_front ? body_front_wheel : body_rear_wheel;
        const Torus &w = b->wheels[wheel];
        if (apart(pose.position, w.centre, shape->bounding_radius + w.core_radius + w.tube_radius))
            continue;
        place();
        if (placed_shape_against_torus(shape, body, w, b->bike->bodies[part],
                                       wheel == wheel_front ? front_wheel_mode : mode))
            hit |= part_bit(part);
    }
    static const int others[] = {body_frame, body_steering, body_lower_fork, body_swingarm, body_rider};
    for (int part : others) {
        CollisionShape *other = b->bike->resources.shapes[part];
        const BodyPose &at = b->pose[part];
        if (!other || apart(pose.position, at.position, shape->bounding_radius + other->bounding_radius))
            continue;
        place();
        if (!b->placed[part]) {
            place_shape(other, at);
            b->placed[part] = true;
        }
        if (placed_shapes_touch(shape, body, other, b->bike->bodies[part], at.position, mode))
            hit |= part_bit(part);
    }
    return hit;
}

static void raise_timer(Bike *bike, float to)
{
    bike->contact_timer = std::max(bike->contact_timer, to);
}

// The bike that drives its front end into the other has its aids cut.
static void contact_timer_rules(Bike *a, Bike *b, const int *hits_by)
{
    const int front_end = part_front_wheel | part_lower_fork;
    int all = 0;
    for (int i = 0; i < bike_body_count; i++)
        all |= hits_by[i];
    int a_front = hits_by[body_front_wheel] | hits_by[body_lower_fork];
    bool head_on = (hits_by[body_front_wheel] & part_front_wheel) || (hits_by[body_lower_fork] & part_lower_fork);
    float speed_a = bike_speed(a), speed_b = bike_speed(b);
    if (head_on) {
        if (speed_a >= 10)
            raise_timer(a, 128);
        if (speed_b >= 10)
            raise_timer(b, 128);
    } else if (a_front) {
        if (!bike_crashed(b) && speed_b >= 5 && speed_a >= 10)
            raise_timer(a, 192);
    } else if (all & front_end) {
        if (!bike_crashed(a) && speed_a >= 5 && speed_b >= 10)
            raise_timer(b, 192);
    }
}

static void note_bike_contact(Bike *bike, int tick)
{
    bike->last_bike_contact_tick = tick;
    for (int &v : bike->robot_state)
        v = 0;
    if (bike->first_bike_contact_tick < 0)
        bike->first_bike_contact_tick = tick;
}

bool bounds_apart(const BikeBounds &a, const BikeBounds &b)
{
    return apart(a.centre, b.centre, a.reach + b.reach);
}

int parts_against_parts(BikeParts *pa, BikeParts *pb, int mode)
{
    if (bounds_apart(pa->bounds, pb->bounds))
        return 0;
    Bike *a = pa->bike, *b = pb->bike;
    int tick = current_race_tick();
    // A second touch in one tick pushes with forces: joints would pile up.
    CollisionMode shape_mode =
        a->last_bike_contact_tick == tick || b->last_bike_contact_tick == tick ? collide_force : collide_joint;
    static const int order[] = {body_front_wheel, body_rear_wheel, body_frame, body_steering,
                                body_lower_fork,  body_swingarm,   body_rider};
    int hits_by[bike_body_count] = {};
    int all = 0;
    for (int part : order) {
        // Online only the remote bike's front may be pushed by our back half.
        bool detect_only = mode == 1 && part != body_front_wheel && part != body_steering && part != body_lower_fork;
        hits_by[part] =
            shape_against_bike(a->resources.shapes[part], a->bodies[part], pa->pose[part], &pa->placed[part], pb,
                               shape_mode, detect_only ? collide_test_only : shape_mode);
        all |= hits_by[part];
    }
    if (all) {
        contact_timer_rules(a, b, hits_by);
        note_bike_contact(a, tick);
        note_bike_contact(b, tick);
    }
    return all;
}

int bike_against_bike(Bike *a, Bike *b, int mode)
{
    BikeBounds bounds_a = bike_bounds(a), bounds_b = bike_bounds(b);
    if (bounds_apart(bounds_a, bounds_b))
        return 0;
    BikeParts parts_a, parts_b;
    take_parts(a, bounds_a, &parts_a);
    take_parts(b, bounds_b, &parts_b);
    return parts_against_parts(&parts_a, &parts_b, mode);
}

int bike_against_static_shape(Bike *bike, CollisionShape *shape, const BodyPose &pose, dBodyID body)
{
    BikeParts parts;
    take_parts(bike, bike_bounds(bike), &parts);
    bool placed = false;
    int hit = shape_against_bike(shape, body, pose, &placed, &parts, collide_joint, collide_joint);
    if ((hit & part_rider) && !bike_crashed(bike)) {
        Vec3 v = vec3(dBodyGetLinearVel(bike->bodies[body_rider]));
        if (body)
            v = v - vec3(dBodyGetLinearVel(body));
        if (length_squared(v) > 20.0 * 20.0)
            crash_bike(bike);
    }
    return hit;
}

float tyre_friction_multiplier(const Bike *bike)
{
    if (!(bike->aids & aid_arcade))
        return 1;
    float lean = bike_lean_angle(bike->bodies[body_frame]);
    return 1 - 0.375f * std::min(4 * std::fabs(lean) / static_cast<float>(M_PI), 1.0f);
}

// Crash rule 3: the rider lands on his head.
static void rider_upside_down(Bike *bike)
{
    if (bike_crashed(bike))
        return;
    dVector3 up;
    dBodyVectorToWorld(bike->bodies[body_rider], 0, 1, 0, up);
    Vec3 v = vec3(dBodyGetLinearVel(bike->bodies[body_rider]));
    if (up[1] < 0 && length_squared(v) > 5.0 * 5.0)
        crash_bike(bike);
}

int collision_pass(Bike *bike, const Terrain &t)
{
    float mult = tyre_friction_multiplier(bike);
    int touched = 0;
    if (tyre_contact(bike, wheel_front, mult, t))
        touched |= part_front_wheel;
    if (tyre_contact(bike, wheel_rear, mult, t))
        touched |= part_rear_wheel;
    static const int shaped[] = {body_frame, body_steering, body_lower_fork, body_swingarm, body_rider};
    for (int part : shaped) {
        dBodyID body = bike->bodies[part];
        if (shape_against_ground(bike->resources.shapes[part], body, body_pose(body), t))
            touched |= part_bit(part);
    }
    if (touched & part_rider)
        rider_upside_down(bike);
    // A body on the ground spoils the ride for racing-line learning; the tyres
    // touch it all the time and do not count.
    if ((touched & ~(part_front_wheel | part_rear_wheel)) && !bike->settled)
        bike->settled = 1;
    return touched;
}
