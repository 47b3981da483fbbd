/*
 * Collects the generated members in one shared list and turns raw data into the byte formats they
 * are stored in. Text, gzip and picture encoders return plain byte vectors, and the add functions
 * put such vectors into the list under a name that must be new. The gzip and PNG encoders share
 * one zlib helper and differ in the wrapper they ask of it. Errors found here end the run through
 * data_fail, so callers get no error code to check.
 */
#include "tools/mkdata/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

DataOutput data_output;

void add_member(const std::string &name, Bytes bytes)
{
    // Names must be unique, because find_member returns the first match and a second entry would
    // stay hidden behind it.
    for (const ArchiveMember &m : data_output.members)
        if (m.name == name)
            data_fail("two generators wrote '%s'", name.c_str());
    data_output.members.push_back({name, std::move(bytes)});
}

void add_compressed_member(const std::string &name, const Bytes &bytes)
{
    add_member(name + ".gz", gzip_bytes(bytes));
}

void add_text_member(const std::string &name, const std::string &text)
{
    add_member(name, to_bytes(text));
}

// The pointer leads into the shared vector, so adding another member may move the data and leave
// it dangling. Use it before the next add, or copy the bytes. An unknown name gives null.
const Bytes *find_member(const std::string &name)
{
    for (const ArchiveMember &m : data_output.members)
        if (m.name == name)
            return &m.data;
    return nullptr;
}

std::string strf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char small[512];
    // A va_list can be walked only once, so the first pass uses a copy and keeps args unread for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    // n leaves out the closing zero: 511 characters still fit in the buffer, while 512 take the
    // longer path.
    if (n < (int)sizeof small) {
        out = small;
    } else {
        // One extra byte gives vsnprintf room for its closing zero, and the last resize cuts it
        // off again.
        out.resize(n + 1);
        vsnprintf(out.data(), n + 1, format, args);
        out.resize(n);
    }
    va_end(args);
    return out;
}

Bytes to_bytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

namespace
{

// The sign of window_bits picks the wrapper: 15 gives a zlib stream with header and checksum, -15
// gives bare deflate data.
Bytes deflate_raw(const uint8_t *data, size_t size, int window_bits)
{
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        data_fail("zlib refused to start");
    // The whole input is compressed in one call, so the buffer must hold the worst case from the
    // start; anything but Z_STREAM_END counts as failure.
    Bytes out(deflateBound(&z, size) + 64);
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = (uInt)size;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        data_fail("zlib could not compress %zu bytes", size);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void put_u32_be(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)(v >> s));
}

// The length counts the data alone, but the checksum also covers the four type letters, so start
// is taken after the length is written.
void put_chunk(Bytes &png, const char *type, const Bytes &data)
{
    put_u32_be(png, (uint32_t)data.size());
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32_be(png, (uint32_t)crc32(0, png.data() + start, (uInt)(png.size() - start)));
}

Bytes encode_png_rows(int width, int height, int colour_type, int depth, const uint8_t *rows, size_t row_bytes,
                      const std::string &text)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put_u32_be(header, (uint32_t)width);
    put_u32_be(header, (uint32_t)height);
    header.push_back((uint8_t)depth);
    header.push_back((uint8_t)colour_type);
    // Compression method, filter method and interlace, where 0 means deflate, the standard filters
    // and no interlacing.
    header.push_back(0);
    header.push_back(0);
    header.push_back(0);
    put_chunk(png, "IHDR", header);
    if (!text.empty()) {
        Bytes t = to_bytes("Comment");
        // A zero byte separates the keyword from the text in a tEXt chunk.
        t.push_back(0);
        t.insert(t.end(), text.begin(), text.end());
        put_chunk(png, "tEXt", t);
    }
    // Filter type 0 on every row: simple and still well compressed for our pictures.
    Bytes raw;
    raw.reserve((row_bytes + 1) * height);
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rows + y * row_bytes, rows + (y + 1) * row_bytes);
    }
    put_chunk(png, "IDAT", deflate_raw(raw.data(), raw.size(), 15));
    put_chunk(png, "IEND", {});
    return png;
}

} // namespace

Bytes gzip_bytes(const Bytes &raw)
{
    // Method 8 is deflate; the flags and the four time bytes stay zero. The trailer holds the
    // checksum and length of the uncompressed data, low byte first, unlike PNG's numbers.
    Bytes out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};
    Bytes body = deflate_raw(raw.data(), raw.size(), -15);
    out.insert(out.end(), body.begin(), body.end());
    uint32_t crc = (uint32_t)crc32(0, raw.data(), (uInt)raw.size());
    uint32_t size = (uint32_t)raw.size();
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(crc >> (8 * i)));
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(size >> (8 * i)));
    return out;
}

Bytes encode_png(int width, int height, int channels, const uint8_t *pixels, const std::string &text)
{
    // Indexed by channel count, 1 to 4: grey is 0, grey with alpha 4, RGB 2, RGBA 6.
    static const int colour_types[5] = {0, 0, 4, 2, 6};
    return encode_png_rows(width, height, colour_types[channels], 8, pixels, (size_t)width * channels, text);
}

Bytes encode_png16(int width, int height, const uint16_t *samples)
{
    Bytes rows((size_t)width * height * 2);
    for (size_t i = 0; i < (size_t)width * height; i++) {
        rows[2 * i] = (uint8_t)(samples[i] >> 8); // PNG stores 16-bit samples big-endian
        rows[2 * i + 1] = (uint8_t)samples[i];
    }
    return encode_png_rows(width, height, 0, 16, rows.data(), (size_t)width * 2, "");
}

static Bytes encode_pnm(const char *magic, int width, int height, const uint8_t *data, size_t bytes)
{
    Bytes out = to_bytes(strf("%s\n%d %d\n255\n", magic, width, height));
    out.insert(out.end(), data, data + bytes);
    return out;
}

Bytes encode_ppm(int width, int height, const uint8_t *rgb)
{
    return encode_pnm("P6", width, height, rgb, (size_t)width * height * 3);
}

Bytes encode_pgm(int width, int height, const uint8_t *grey)
{
    return encode_pnm("P5", width, height, grey, (size_t)width * height);
}

void data_fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "mkdata: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    exit(1);
}
