// PNG from hostile bytes, as textures, fonts and terrain.png arrive: 8-bit
// colour and 16-bit grey, each decoded image the size it says.
#include <cstdint>
#include <cstdlib>

#include "formats/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Image image;
    if (read_png_memory(data, size, &image) &&
        image.pixels.size() < (size_t)image.width * image.height * image.channels)
        abort();
    Image grey;
    if (read_png_grey16_memory(data, size, &grey) && grey.samples16.size() < (size_t)grey.width * grey.height)
        abort();
    return 0;
}
