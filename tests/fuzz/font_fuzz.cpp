// Any bytes as a font picture: decoded as an image file when they are one,
// else taken as raw pixels (a size byte each way, a channel byte), then cut
// into glyph boxes that must lie inside the picture.
#include <cstdint>
#include <cstdlib>

#include "formats/image.h"
#include "formats/image_io.h"
#include "render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Image image;
    if (!read_any_image_memory(data, size, &image)) {
        if (size < 3)
            return 0;
        image = Image{};
        image.width = 1 + data[0] % 96;
        image.height = 1 + data[1] % 96;
        static const int channels[] = {1, 3, 4};
        image.channels = channels[data[2] % 3];
        size_t need = (size_t)image.width * image.height * image.channels;
        image.pixels.assign(need, 0);
        for (size_t k = 0; k + 3 < size && k < need; k++)
            image.pixels[k] = data[k + 3];
    }
    Font font{};
    std::string glyphs = printable_glyphs();
    if (parse_font_image(&image, glyphs.c_str(), &font))
        for (const Glyph &g : font.glyphs)
            for (float b : g.box)
                if (g.present && !(b >= 0 && b <= 1))
                    abort();
    return 0;
}
