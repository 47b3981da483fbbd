// J6/J7 decoding of hostile bytes: no crash, no read past the data, and a
// decoded image always has exactly the bytes its header promised.
#include <cstdint>
#include <cstdlib>

#include "formats/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Image image;
    if (read_j7_memory(data, size, &image)) {
        if (image.pixels.size() != (size_t)image.width * image.height * image.channels)
            abort();
        build_mip_chain(&image);
    }
    return 0;
}
