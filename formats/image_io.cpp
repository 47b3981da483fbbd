// The decoders work on bytes in memory; this is their glue to streams and
// names, and the PNG writers' way to disk.
#include "formats/image_io.h"

#include <cstring>
#include <string>

#include "core/datafile.h"
#include "formats/image.h"
#include "formats/image_cursor.h"

// No picture file of ours comes near this; a larger one is refused rather
// than read into memory.
static constexpr size_t largest_file = 512u << 20;

// Collects blocks until get_block returns 0. The stream stays open, since closing it is the
// caller's job.
bool read_stream_bytes(DataStream *s, std::vector<uint8_t> *out)
{
    out->clear();
    uint8_t block[65536];
    size_t n;
    while ((n = get_block(s, block, sizeof block)) > 0) {
        // Tested before the insert, so *out never grows past the limit; a file of exactly 512 MiB
        // still passes.
        if (out->size() + n > largest_file) {
            set_image_error("File too large");
            out->clear();
            return false;
        }
        out->insert(out->end(), block, block + n);
    }
    return true;
}

bool read_data_file(const char *name, std::vector<uint8_t> *out)
{
    DataStream *s = open_data(name, "rb");
    if (!s) {
        set_image_error("Can't open file");
        return false;
    }
    bool ok = read_stream_bytes(s, out);
    close_data(s);
    return ok;
}

// A missing side file is an ordinary case: it sets no error text and leaves info as it was.
void append_info_file(const char *name, std::string *info)
{
    std::string side = std::string(name) + ".info";
    std::vector<uint8_t> bytes;
    DataStream *s = open_data(side.c_str(), "rb");
    if (!s)
        return;
    if (read_stream_bytes(s, &bytes))
        info->append(bytes.begin(), bytes.end());
    close_data(s);
}

using MemoryDecoder = bool (*)(const uint8_t *, size_t, Image *);

// Clears *out before reading, so a stream that cannot be read leaves an empty Image and not the
// previous picture. The decoder runs only once all bytes are in memory.
static bool read_stream_with(DataStream *s, Image *out, MemoryDecoder decode)
{
    std::vector<uint8_t> bytes;
    *out = Image{};
    return read_stream_bytes(s, &bytes) && decode(bytes.data(), bytes.size(), out);
}

static bool read_file_with(const char *name, Image *out, MemoryDecoder decode)
{
    std::vector<uint8_t> bytes;
    *out = Image{};
    return read_data_file(name, &bytes) && decode(bytes.data(), bytes.size(), out);
}

bool read_png(DataStream *s, Image *out)
{
    return read_stream_with(s, out, read_png_memory);
}
bool read_png_grey16(DataStream *s, Image *out)
{
    return read_stream_with(s, out, read_png_grey16_memory);
}
bool read_ppm(DataStream *s, Image *out)
{
    return read_stream_with(s, out, read_ppm_memory);
}
bool read_pgm(DataStream *s, Image *out)
{
    return read_stream_with(s, out, read_pgm_memory);
}
bool read_j7(DataStream *s, Image *out)
{
    return read_stream_with(s, out, read_j7_memory);
}

bool read_png_file(const char *name, Image *out)
{
    if (!read_file_with(name, out, read_png_memory))
        return false;
    // Done after decoding, because the decoder is handed the whole Image and the side text has to
    // go behind whatever info it stored.
    append_info_file(name, &out->info);
    return true;
}

bool read_png_grey16_file(const char *name, Image *out)
{
    return read_file_with(name, out, read_png_grey16_memory);
}
bool read_ppm_file(const char *name, Image *out)
{
    return read_file_with(name, out, read_ppm_memory);
}
bool read_pgm_file(const char *name, Image *out)
{
    return read_file_with(name, out, read_pgm_memory);
}

// Chooses the decoder by the first word. The cursor serves only for this look: each decoder gets
// the data from its first byte and reads the magic word again.
bool read_any_image_memory(const uint8_t *data, size_t size, Image *out)
{
    ByteCursor c{data, size, 0};
    char word[16];
    // The result can be ignored because word is terminated even when empty. A PNG gives "\x89PNG",
    // as its carriage return ends the word, and so falls through to the last return.
    cursor_word(c, word, sizeof word);
    if (!strcmp(word, "J6") || !strcmp(word, "J7"))
        return read_j7_memory(data, size, out);
    if (!strcmp(word, "P3") || !strcmp(word, "P6"))
        return read_ppm_memory(data, size, out);
    if (!strcmp(word, "P2") || !strcmp(word, "P5"))
        return read_pgm_memory(data, size, out);
    return read_png_memory(data, size, out);
}

bool read_image_file(const char *name, Image *out)
{
    std::vector<uint8_t> bytes;
    *out = Image{};
    if (!read_data_file(name, &bytes) || !read_any_image_memory(bytes.data(), bytes.size(), out))
        return false;
    // The size test comes first because png_signature compares eight bytes without knowing the
    // length.
    if (bytes.size() >= 8 && png_signature(bytes.data()))
        append_info_file(name, &out->info);
    // Must follow the side file, whose text may hold the marker that makes smaller levels keep the
    // largest alpha. Pictures with one or two channels get no mip chain here.
    if (out->channels >= 3)
        build_mip_chain(out, out->info.find("[mip_max_alpha]") != std::string::npos);
    return true;
}

static bool write_bytes(const char *name, const std::vector<uint8_t> &bytes)
{
    // Returns before write_whole_file is reached, so an empty encoding does not touch an existing
    // file of that name.
    if (bytes.empty())
        return false;
    return write_whole_file(name, bytes.data(), bytes.size());
}

bool write_png_rgb(const char *name, int width, int height, const uint8_t *rows_bottom_first)
{
    return write_bytes(name, encode_png_rgb(width, height, rows_bottom_first));
}

bool write_png_grey16(const char *name, int width, int height, const uint16_t *samples)
{
    return write_bytes(name, encode_png_grey16(width, height, samples));
}
