// J6/J7: our own lossless format. Each byte is the difference from a
// prediction made from already decoded neighbours, which keeps smooth pictures
// compressible by the archive's gzip.
#include "formats/j7.h"

#include <cstring>

#include "formats/image.h"
#include "formats/image_cursor.h"

// The encoder and decoder both call this and must get the same value, so any change here makes
// existing files decode wrongly. The first row predicts from the left, the first column from
// above, and the rest from left + up - up_left: 100, 110 and 105 give 105, while 250, 240 and 200
// give 290, clamped to 255.
static int predict(const uint8_t *pixels, int width, int channels, int x, int y, int c)
{
    if (x == 0 && y == 0)
        return 0;
    const uint8_t *here = pixels + ((size_t)y * width + x) * channels + c;
    if (y == 0)
        return here[-channels];
    if (x == 0)
        return here[-(ptrdiff_t)width * channels];
    int left = here[-channels];
    int up = here[-(ptrdiff_t)width * channels];
    int up_left = here[-(ptrdiff_t)width * channels - channels];
    int p = left + up - up_left;
    return p < 0 ? 0 : p > 255 ? 255 : p;
}

bool decode_j7_body(ByteCursor &c, int channels, Image *out)
{
    long long w, h;
    if (!cursor_int(c, &w) || !cursor_int(c, &h) || w <= 0 || h <= 0) {
        set_image_error("Can't get J7 dimensions");
        return false;
    }
    // The side tests stand before the product because cursor_int can return values near 10^13,
    // whose product would overflow a long long.
    if (w > image_max_side || h > image_max_side || w * h > image_max_texels) {
        set_image_error("J7 image too large");
        return false;
    }
    // Exactly one byte is taken: pixel data may begin with a byte that looks like white space, and
    // skipping blanks would eat it.
    cursor_byte(c); // the one separator after the height
    size_t bytes = (size_t)(w * h * channels);
    // Checked before the resize, so a header claiming a large picture costs no memory unless the
    // data is there.
    if (cursor_left(c) < bytes) {
        set_image_error("Short J7 data");
        return false;
    }
    *out = Image{};
    out->width = (int)w;
    out->height = (int)h;
    out->channels = channels;
    out->pixels.resize(bytes);
    uint8_t *p = out->pixels.data();
    const uint8_t *in = c.data + c.pos;
    // Decoding in this order means predict reads only bytes already restored. The sum wraps at
    // 256: prediction 250 plus stored 10 gives 4, just as the encoder stored 4 - 250 as 10.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < channels; k++, p++, in++)
                *p = (uint8_t)(predict(out->pixels.data(), (int)w, channels, x, y, k) + *in);
    // Leaves the cursor behind the pixels, so a caller can go on with the next frame of a larger
    // file.
    c.pos += bytes;
    return true;
}

bool decode_j7(ByteCursor &c, Image *out)
{
    char word[16];
    if (!cursor_word(c, word, sizeof word) || (strcmp(word, "J6") != 0 && strcmp(word, "J7") != 0)) {
        set_image_error("Can't parse J7 header");
        return false;
    }
    return decode_j7_body(c, word[1] == '7' ? 4 : 3, out);
}

bool read_j7_memory(const uint8_t *data, size_t size, Image *out)
{
    ByteCursor c{data, size, 0};
    return decode_j7(c, out);
}

// Any channel count but 4 is written as J6, so pixels must then hold three bytes per texel. Only
// level 0 is written; a mip chain behind it is ignored.
std::vector<uint8_t> encode_j7(const Image &image)
{
    int ch = image.channels == 4 ? 4 : 3;
    std::string header = std::string(ch == 4 ? "J7" : "J6") + "\n" + std::to_string(image.width) + " " +
                         std::to_string(image.height) + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    size_t base = out.size();
    out.resize(base + (size_t)image.width * image.height * ch);
    const uint8_t *src = image.pixels.data();
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            for (int k = 0; k < ch; k++) {
                size_t i = ((size_t)y * image.width + x) * ch + k;
                // Predicts from the source itself, which equals what the decoder will have
                // restored by then, as the format is lossless.
                out[base + i] = (uint8_t)(src[i] - predict(src, image.width, ch, x, y, k));
            }
    return out;
}
