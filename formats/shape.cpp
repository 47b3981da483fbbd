/*
 * Parses sphere shapes and hands out copies of them from a cache keyed by file name. load_shape
 * reads a file only when its name is not in the map, and both paths end in copy_shape, so callers
 * never hold the cached Shape itself. Files that fail are not cached, so a later call tries them
 * again. Each copy belongs to its caller, who releases it with free_shape.
 */
#include "formats/shape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/messages.h"
#include "formats/model_text.h"

namespace
{

std::map<std::string, Shape> cache;

float bounding_radius(const std::vector<ShapeSphere> &spheres)
{
    float r = 0;
    for (const ShapeSphere &s : spheres) {
        const float *c = s.centre;
        // A sphere of radius 1 centred at (3, 4, 0) reaches 5 + 1 = 6 from the origin. No spheres
        // give 0.
        r = std::max(r, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) + s.radius);
    }
    return r;
}

} // namespace

bool parse_shape(const char *bytes, size_t size, const char *name, Shape *shape)
{
    std::string text(bytes, size);
    TextScanner s = scanner_over(text);
    int count;
    if (!scan_int(&s, &count) || count < 0)
        return false;
    // The count is not trusted: spheres are kept only as their numbers are read.
    std::vector<ShapeSphere> spheres;
    spheres.reserve(std::min(count, 256));
    for (int i = 0; i < count; i++) {
        ShapeSphere sphere;
        float *values[7] = {&sphere.centre[0], &sphere.centre[1], &sphere.centre[2], &sphere.radius,
                            &sphere.friction,  &sphere.stiffness, &sphere.damping};
        // The order here is the order of the numbers in the file.
        for (float *v : values)
            if (!scan_float(&s, v))
                return false;
        spheres.push_back(sphere);
    }
    shape->name = intern(name ? name : "");
    shape->spheres = std::move(spheres);
    shape->bounding_radius = bounding_radius(shape->spheres);
    // Sized here so that the buffer already has three floats for each sphere; they stay zero until
    // a test fills them.
    shape->world_centres.assign(3 * shape->spheres.size(), 0.0f);
    return true;
}

Shape *load_shape(const char *name)
{
    if (!name || !*name)
        return nullptr;
    auto found = cache.find(name);
    if (found == cache.end()) {
        std::string bytes;
        if (!read_data_file(name, &bytes))
            return nullptr;
        Shape shape{};
        if (!parse_shape(bytes.data(), bytes.size(), name, &shape)) {
            show_message("Warning: can't read shape file %.900s", name);
            return nullptr;
        }
        found = cache.emplace(name, std::move(shape)).first;
    }
    return copy_shape(&found->second);
}

Shape *copy_shape(const Shape *shape)
{
    return shape ? new Shape(*shape) : nullptr;
}

void free_shape(Shape *shape)
{
    delete shape;
}

void clear_shape_cache()
{
    cache.clear();
}
