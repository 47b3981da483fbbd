// A body's collision shape as the collision code uses it: a list of spheres
// with their contact parameters, fixed in the body's axes, plus a buffer for
// their world centres of the last test. Each user owns its copy, so two bikes
// of the same model never share the buffer.
#pragma once

struct CollisionSphere {
    float centre[3]; // body axes, feet
    float radius;
    float friction;
    float kp; // contact spring
    float kd; // contact damper
};

struct CollisionShape {
    int sphere_count;
    CollisionSphere *spheres;
    float (*world_centres)[3];
    float bounding_radius; // largest |centre| + radius
};

// A copy of the spheres with its own buffer; the bounding radius is computed.
CollisionShape *make_collision_shape(const CollisionSphere *spheres, int count);
// Reads a ".shp" game file; null when it is missing or malformed.
CollisionShape *load_collision_shape(const char *name);
void free_collision_shape(CollisionShape *shape);
