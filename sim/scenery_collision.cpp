#include "sim/scenery_collision.h"

#include <vector>

#include "formats/shape.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/collision_shape.h"
#include "sim/step_body.h"
#include "track/gates.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{
// One per statue, null for a statue without a shape.
std::vector<CollisionShape *> scenery_shapes;

CollisionShape *collision_copy(const Shape *shape)
{
    std::vector<CollisionSphere> spheres;
    for (const ShapeSphere &s : shape->spheres)
        spheres.push_back({{s.centre[0], s.centre[1], s.centre[2]}, s.radius, s.friction, s.stiffness, s.damping});
    return spheres.empty() ? nullptr : make_collision_shape(spheres.data(), static_cast<int>(spheres.size()));
}

// Statue orientations are row-major 3x3; ODE rotations have a fourth, unused column.
BodyPose statue_pose(const Statue &s)
{
    BodyPose pose{};
    pose.position = Vec3{s.position[0], s.position[1], s.position[2]};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            pose.rotation[r * 4 + c] = s.orientation[r * 3 + c];
    return pose;
}

bool shape_touches(const CollisionShape *shape, dBodyID body)
{
    if (!shape)
        return false;
    for (int i = 0; i < shape->sphere_count; i++) {
        Vec3 c = body_point(body, vec3(shape->spheres[i].centre));
        if (sphere_against_ground(terrain, c, shape->spheres[i].radius).found)
            return true;
    }
    return false;
}
} // namespace

void build_scenery_shapes()
{
    free_scenery_shapes();
    for (int i = 0; i < statues.count; i++)
        scenery_shapes.push_back(statues.items[i].shape ? collision_copy(statues.items[i].shape) : nullptr);
}

void free_scenery_shapes()
{
    for (CollisionShape *s : scenery_shapes)
        free_collision_shape(s);
    scenery_shapes.clear();
}

static void collide_with_statue(Bike *bike, int i, int tick)
{
    if (i < 0 || i >= static_cast<int>(scenery_shapes.size()) || !scenery_shapes[i])
        return;
    if (bike_against_static_shape(bike, scenery_shapes[i], statue_pose(statues.items[i]), nullptr))
        statues.items[i].last_contact_tick = tick;
}

void collide_with_scenery(Bike *bike, int tick)
{
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    const int *near = nullptr;
    int n = statues_near(static_cast<float>(p[0]), static_cast<float>(p[2]), &near);
    if (n == 0)
        return; // nothing near: spare the bounds
    // A track lines its course with hundreds of statues, and a grid cell holds
    // many of them: the bike's bounding sphere passes over the far ones first,
    // with the very test the full one starts with, so nothing else changes.
    BikeBounds bounds = bike_bounds(bike);
    for (int k = 0; k < n; k++) {
        int i = near[k];
        if (i >= 0 && i < static_cast<int>(scenery_shapes.size()) && scenery_shapes[i]) {
            const float *at = statues.items[i].position;
            Vec3 d = Vec3{at[0], at[1], at[2]} - bounds.centre;
            double reach = scenery_shapes[i]->bounding_radius + bounds.reach;
            if (length_squared(d) >= reach * reach)
                continue;
        }
        collide_with_statue(bike, i, tick);
    }
}

void collide_with_start_gates(Bike *bike, int tick)
{
    for (int g = 0; g < track_gates.start_count; g++)
        collide_with_statue(bike, track_gates.start[g].object, tick);
}

bool bike_touches_ground(const Bike *bike)
{
    for (int w = wheel_front; w <= wheel_rear; w++)
        if (wheel_against_ground(terrain, bike_wheel_torus(bike, w)).found)
            return true;
    for (int b = 0; b < bike_body_count; b++)
        if (b != body_front_wheel && b != body_rear_wheel && shape_touches(bike->resources.shapes[b], bike->bodies[b]))
            return true;
    return false;
}
