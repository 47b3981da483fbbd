// PPM and PGM headers and samples from hostile bytes.
#include <cstdint>
#include <cstdlib>

#include "formats/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Image image;
    if (read_ppm_memory(data, size, &image) && image.pixels.size() != (size_t)image.width * image.height * 3)
        abort();
    if (read_pgm_memory(data, size, &image) && image.pixels.size() != (size_t)image.width * image.height)
        abort();
    return 0;
}
