// Any bytes given to the shape reader must yield a shape or nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "formats/shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Shape shape{};
    if (!parse_shape(reinterpret_cast<const char *>(data), size, "fuzz.shp", &shape))
        return 0;
    if (shape.world_centres.size() != 3 * shape.spheres.size() || std::isnan(shape.bounding_radius))
        __builtin_trap();
    return 0;
}
