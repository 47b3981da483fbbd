// Font pictures from the game data into textures. The upload goes through the
// texture backend, so tests load fonts without a GL context.
#include <cstdint>
#include <vector>

#include "core/messages.h"
#include "formats/image_io.h"
#include "render/font.h"
#include "render/texture.h"

namespace
{

bool is_power_of_two(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

int power_of_two_below(int side)
{
    int p = 1;
    while (p * 2 <= side)
        p *= 2;
    return p;
}

} // namespace

bool load_font(const char *name, const char *glyphs, Font *font)
{
    release_font(font);
    std::vector<uint8_t> bytes;
    if (!read_data_file(name, &bytes)) {
        show_message("Can't open font '%.512s'", name);
        return false;
    }
    Image image;
    if (!read_any_image_memory(bytes.data(), bytes.size(), &image) || !parse_font_image(&image, glyphs, font)) {
        show_message("Can't read font '%.512s'", name);
        return false;
    }
    // Glyph boxes are fractions of the picture, so resampling keeps them right.
    if (!is_power_of_two(image.width) || !is_power_of_two(image.height))
        resample_image(&image, power_of_two_below(image.width), power_of_two_below(image.height));
    build_mip_chain(&image);
    font->texture = upload_image(image.pixels.data(), image.width, image.height, image.channels, 0);
    return font->texture != 0;
}

void release_font(Font *font)
{
    if (font->texture)
        texture_backend.destroy(font->texture);
    *font = Font{};
}
