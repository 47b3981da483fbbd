// Collision shapes read from ".shp" files: sets of spheres with their contact
// parameters, tested against the ground and other shapes by the simulation.
// Each file is read once; every user gets its own copy, whose world-centre
// buffer the collision code rewrites as it moves the shape with its body.
// No GL here: the simulation loads shapes headless.
#pragma once

#include <cstddef>
#include <vector>

struct ShapeSphere {
    float centre[3]; // feet, in the body's frame
    float radius;
    float friction;  // coefficient
    float stiffness; // contact spring
    float damping;   // contact damper
};

struct Shape {
    const char *name; // interned
    std::vector<ShapeSphere> spheres;
    float bounding_radius;            // largest |centre| + radius
    std::vector<float> world_centres; // 3 per sphere, the last test's
};

// False (shape untouched) when the text does not hold a whole shape.
bool parse_shape(const char *bytes, size_t size, const char *name, Shape *shape);
// A new copy for the caller, or null when the file is missing or malformed
// (a malformed file is reported here; a missing one is the caller's to report).
Shape *load_shape(const char *name);
Shape *copy_shape(const Shape *shape);
void free_shape(Shape *shape);
// Forgets the cached files (the copies stay valid).
void clear_shape_cache();
