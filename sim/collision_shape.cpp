#include "sim/collision_shape.h"

#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/datafile.h"

CollisionShape *make_collision_shape(const CollisionSphere *spheres, int count)
{
    if (count < 0)
        count = 0;
    auto *shape = static_cast<CollisionShape *>(allocate_or_die(sizeof(CollisionShape)));
    shape->sphere_count = count;
    shape->spheres = static_cast<CollisionSphere *>(allocate_or_die(sizeof(CollisionSphere) * (count ? count : 1)));
    shape->world_centres = static_cast<float(*)[3]>(allocate_or_die(sizeof(float[3]) * (count ? count : 1)));
    if (count)
        memcpy(shape->spheres, spheres, sizeof(CollisionSphere) * count);
    shape->bounding_radius = 0;
    for (int i = 0; i < count; i++) {
        const CollisionSphere &s = spheres[i];
        float reach =
            std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]) + s.radius;
        if (reach > shape->bounding_radius)
            shape->bounding_radius = reach;
    }
    return shape;
}

// Sphere counts beyond this are a damaged file, not a shape.
static constexpr int max_shape_spheres = 4096;

CollisionShape *load_collision_shape(const char *name)
{
    DataStream *in = open_data(name, "rb");
    if (!in)
        return nullptr;
    int count = 0;
    CollisionShape *shape = nullptr;
    if (scan(in, "%d", &count) == 1 && count >= 0 && count <= max_shape_spheres) {
        auto *spheres = static_cast<CollisionSphere *>(allocate_or_die(sizeof(CollisionSphere) * (count ? count : 1)));
        int read = 0;
        for (; read < count; read++) {
            CollisionSphere &s = spheres[read];
            if (scan(in, "%f %f %f", &s.centre[0], &s.centre[1], &s.centre[2]) != 3 ||
                scan(in, "%f %f %f %f", &s.radius, &s.friction, &s.kp, &s.kd) != 4)
                break;
        }
        if (read == count)
            shape = make_collision_shape(spheres, count);
        release(spheres);
    }
    close_data(in);
    return shape;
}

void free_collision_shape(CollisionShape *shape)
{
    if (!shape)
        return;
    release(shape->spheres);
    release(shape->world_centres);
    release(shape);
}
