/*
 * Collects generated files in memory as named members of one shared list, data_output, with
 * helpers that format text, compress, and wrap raw pixels as PNM images. Text and compressed
 * members both go through add_member, which keeps names unique. A duplicate name or failed
 * compression ends the program through data_fail, so callers get no error to handle.
 */
#include "tools/mkdata/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/gzip.h"

DataOutput data_output;

void add_member(const std::string &name, Bytes bytes)
{
    for (const ArchiveMember &m : data_output.members)
        if (m.name == name)
            data_fail("two generators wrote '%s'", name.c_str());
    data_output.members.push_back({name, std::move(bytes)});
}

void add_compressed_member(const std::string &name, const Bytes &bytes)
{
    Bytes gz = gzip_bytes(bytes.data(), bytes.size());
    // Even empty input gzips to a header and trailer, so an empty result means failure.
    if (gz.empty())
        data_fail("zlib could not compress '%s'", name.c_str());
    // The duplicate check and find_member see the name with its suffix.
    add_member(name + ".gz", std::move(gz));
}

void add_text_member(const std::string &name, const std::string &text)
{
    add_member(name, to_bytes(text));
}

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
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    // 511 characters fit beside the terminator; 512 need the second pass, which can still read
    // args because the first consumed only the copy.
    if (n < (int)sizeof small) {
        out = small;
    } else {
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

static Bytes encode_pnm(const char *magic, int width, int height, const uint8_t *data, size_t bytes)
{
    // A 4 by 2 P6 picture gets an 11-byte header, then 24 pixel bytes.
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
