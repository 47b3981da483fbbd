/*
 * Builds, loads and frees sphere lists for collision tests. A shape is three allocations: the
 * struct and two arrays sized to the sphere count. Loading ends in the same builder that copies a
 * caller's array, so one function frees either result.
 */
#include "sim/collision_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "formats/shape.h"

CollisionShape *make_collision_shape(const CollisionSphere *spheres, int count)
{
    if (count < 0)
        count = 0;
    auto *shape = static_cast<CollisionShape *>(allocate_or_die(sizeof(CollisionShape)));
    shape->sphere_count = count;
    // Room for at least one element keeps both array requests non-zero for an empty shape.
    shape->spheres = static_cast<CollisionSphere *>(allocate_or_die(sizeof(CollisionSphere) * (count ? count : 1)));
    shape->world_centres = static_cast<float(*)[3]>(allocate_or_die(sizeof(float[3]) * (count ? count : 1)));
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (count)
        memcpy(shape->spheres, spheres, sizeof(CollisionSphere) * count);
    shape->bounding_radius = 0;
    for (int i = 0; i < count; i++) {
        const CollisionSphere &s = spheres[i];
        // Measured from the body's origin: centre (3, 4, 0) with radius 1 reaches 5 + 1 = 6.
        float reach =
            std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]) + s.radius;
        if (reach > shape->bounding_radius)
            shape->bounding_radius = reach;
    }
    return shape;
}

// One reader for ".shp" files serves drawing and simulation; the simulation
// keeps its own flat copy that the collision code moves with the body.
CollisionShape *load_collision_shape(const char *name)
{
    Shape *file = load_shape(name);
    if (!file)
        return nullptr;
    std::vector<CollisionSphere> spheres;
    for (const ShapeSphere &f : file->spheres) {
        CollisionSphere s;
        std::copy(f.centre, f.centre + 3, s.centre);
        s.radius = f.radius;
        s.friction = f.friction;
        s.kp = f.stiffness;
        s.kd = f.damping;
        spheres.push_back(s);
    }
    // The vector holds copies of the values, so the loaded file can go first.
    free_shape(file);
    return make_collision_shape(spheres.data(), (int)spheres.size());
}

void free_collision_shape(CollisionShape *shape)
{
    // Null is accepted, as a failed load returns it.
    if (!shape)
        return;
    release(shape->spheres);
    release(shape->world_centres);
    release(shape);
}
