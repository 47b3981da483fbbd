// PPM (P3/P6) and PGM (P2/P5): the shading and shadow maps of tracks and the
// editor's exports. One reader serves both; the grey form has one channel.
#include <cstring>

#include "formats/image.h"
#include "formats/image_cursor.h"

namespace
{

struct PnmKind {
    const char *binary_magic;
    const char *text_magic;
    int channels;
    const char *header_error;
    const char *dimension_error;
    const char *data_error;
};

const PnmKind ppm_kind{"P6", "P3", 3, "Can't parse PPM header", "Can't get PPM dimensions", "Short PPM data"};
const PnmKind pgm_kind{"P5", "P2", 1, "Can't parse PGM header", "Can't get PGM dimensions", "Short PGM data"};

// Standard files with a maximum above 255 store two bytes per sample, most significant first.
bool read_binary_samples(ByteCursor &c, uint8_t *out, size_t count, int max)
{
    int bytes = max > 255 ? 2 : 1;
    if (cursor_left(c) < count * bytes)
        return false;
    const uint8_t *in = c.data + c.pos;
    for (size_t i = 0; i < count; i++) {
        int v = bytes == 2 ? in[2 * i] << 8 | in[2 * i + 1] : in[i];
        out[i] = (uint8_t)(v >= max ? 255 : max == 255 ? v : v * 255 / max);
    }
    c.pos += count * bytes;
    return true;
}

bool read_text_samples(ByteCursor &c, uint8_t *out, size_t count, int max)
{
    for (size_t i = 0; i < count; i++) {
        long long v;
        if (!cursor_int(c, &v) || v < 0)
            return false;
        out[i] = (uint8_t)(v >= max ? 255 : max == 255 ? v : v * 255 / max);
    }
    return true;
}

bool read_pnm(const uint8_t *data, size_t size, const PnmKind &kind, Image *out)
{
    *out = Image{};
    ByteCursor c{data, size, 0};
    char magic[16];
    if (!cursor_word(c, magic, sizeof magic) ||
        (strcmp(magic, kind.binary_magic) != 0 && strcmp(magic, kind.text_magic) != 0)) {
        set_image_error(kind.header_error);
        return false;
    }
    bool binary = strcmp(magic, kind.binary_magic) == 0;
    long long w, h, max;
    if (!cursor_int(c, &w) || !cursor_int(c, &h) || !cursor_int(c, &max) || w < 0 || h < 0 || max < 0) {
        set_image_error(kind.dimension_error);
        return false;
    }
    // A zero maximum would divide by zero and sizes beyond the limits are hostile.
    if (w == 0 || h == 0 || max == 0 || max > 65535 || w > image_max_side || h > image_max_side ||
        w * h > image_max_texels) {
        set_image_error(kind.dimension_error);
        return false;
    }
    cursor_byte(c); // exactly one separator before the samples
    size_t count = (size_t)(w * h * kind.channels);
    // Text samples take at least two bytes each; checking first keeps a short
    // file from costing a large allocation.
    if (cursor_left(c) < (binary ? count : count * 2 - 1)) {
        set_image_error(kind.data_error);
        return false;
    }
    out->pixels.resize(count);
    bool ok = binary ? read_binary_samples(c, out->pixels.data(), count, (int)max)
                     : read_text_samples(c, out->pixels.data(), count, (int)max);
    if (!ok) {
        *out = Image{};
        set_image_error(kind.data_error);
        return false;
    }
    out->width = (int)w;
    out->height = (int)h;
    out->channels = kind.channels;
    return true;
}

} // namespace

bool read_ppm_memory(const uint8_t *data, size_t size, Image *out)
{
    return read_pnm(data, size, ppm_kind, out);
}
bool read_pgm_memory(const uint8_t *data, size_t size, Image *out)
{
    return read_pnm(data, size, pgm_kind, out);
}
