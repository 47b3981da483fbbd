// PNG through libpng, from and to memory. libpng reports errors by longjmp,
// so the functions that call it keep no C++ objects with destructors in the
// jumped-over frames; their buffers belong to the caller's Image.
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "formats/image.h"
#include "formats/image_cursor.h"

namespace
{

// The read position libpng hands back to read_from_memory. It lives in decode's frame, and pos
// never passes size.
struct MemoryInput {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count)
{
    auto *in = (MemoryInput *)png_get_io_ptr(png);
    // Comparing with what is left cannot wrap, as pos + count could. png_error does not return: it
    // goes through report_error to the setjmp in decode, so the copy below is not reached.
    if (in->size - in->pos < count)
        png_error(png, "Short PNG data");
    memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

void write_to_vector(png_structp png, png_bytep data, png_size_t count)
{
    auto *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + count);
}

// Passing null instead would make libpng use its own flush, which takes the io pointer for a FILE,
// while here it is a vector.
void flush_nothing(png_structp) {}

// libpng does not expect its error handler to return, so the text is stored first and the jump
// comes last.
void report_error(png_structp png, png_const_charp text)
{
    set_image_error(text);
    longjmp(png_jmpbuf(png), 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// Joins the texts of all chunks with nothing between them; their keywords are dropped.
void append_text(png_structp png, png_infop info, std::string *to)
{
    png_textp text;
    int count = 0;
    if (png_get_text(png, info, &text, &count) > 0)
        for (int i = 0; i < count; i++)
            if (text[i].text)
                to->append(text[i].text);
}

// A compressed stream cannot expand more than about 1032 times; a header that
// promises more than the data could hold is refused before allocating.
bool plausible_size(size_t raw_bytes, size_t file_bytes)
{
    // Dividing avoids the overflow a product could have. A picture of 1032000 raw bytes needs 1000
    // <= file_bytes + 64, so a file of at least 936 bytes.
    return raw_bytes / 1032 <= file_bytes + 64;
}

enum class PngWant { rgb8, grey16 };

bool decode(const uint8_t *data, size_t size, Image *out, PngWant want)
{
    *out = Image{};
    // The size is tested first because the signature check reads 8 bytes.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        set_image_error("Not a PNG file");
        return false;
    }
    MemoryInput input{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, report_error, ignore_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    png_infop end_info = png_create_info_struct(png);
    if (!info || !end_info) {
        png_destroy_read_struct(&png, &info, &end_info);
        return false;
    }
    // Any png_error below, raised by libpng or by this function, lands here. The three pointers
    // were set before setjmp and do not change afterwards, so they still hold good after the jump;
    // locals assigned later must not be used in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end_info);
        out->pixels.clear();
        out->samples16.clear();
        *out = Image{};
        return false;
    }
    // Has to precede png_read_info, which checks the header's width and height against these
    // limits.
    png_set_user_limits(png, image_max_side, image_max_side);
    png_set_read_fn(png, &input, read_from_memory);
    png_read_info(png, info);
    int colour = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (want == PngWant::grey16) {
        if (colour != PNG_COLOR_TYPE_GRAY)
            png_error(png, "PNG is not grey");
        // Expansion goes in two steps, to 8 bits and then to 16, and keeps full scale: a 4-bit 15
        // becomes 255 and then 65535.
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (depth <= 8)
            png_set_expand_16(png);
        png_set_swap(png); // host order, little-endian machines
    } else {
        // These steps bring every colour type to 8-bit RGB, or RGBA when there is transparency. A
        // 4-bit grey picture with a transparent shade is widened to 8 bits, gains alpha and is
        // then spread over RGB, which makes 4 channels.
        if (colour == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (depth == 16)
            png_set_strip_16(png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
    }
    // Must be called before png_read_update_info. It gives 7 passes for an interlaced picture and
    // 1 otherwise.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Read after the update, so channels and row_bytes describe the converted rows that
    // png_read_row delivers, not those stored in the file. The buffer sizes below depend on that.
    int w = (int)png_get_image_width(png, info), h = (int)png_get_image_height(png, info);
    int channels = png_get_channels(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    if ((long long)w * h > image_max_texels || !plausible_size(row_bytes * h, size))
        png_error(png, "PNG image too large");
    if (want == PngWant::grey16 && (channels != 1 || row_bytes != (size_t)w * 2))
        png_error(png, "PNG is not grey");
    if (want == PngWant::rgb8 && channels != 3 && channels != 4)
        png_error(png, "Unexpected PNG layout");
    uint8_t *pixels;
    if (want == PngWant::grey16) {
        out->samples16.resize((size_t)w * h);
        pixels = (uint8_t *)out->samples16.data();
    } else {
        out->pixels.resize(row_bytes * h);
        pixels = out->pixels.data();
    }
    // Each pass goes over the same rows again, because an interlaced pass fills in only some
    // pixels and relies on the earlier ones still being there.
    for (int pass = 0; pass < passes; pass++)
        for (int y = 0; y < h; y++)
            png_read_row(png, pixels + row_bytes * y, nullptr);
    png_read_end(png, end_info);
    // Text chunks may stand before or after the image data; libpng puts the first kind in info and
    // the second in end_info, so both are gathered, in file order.
    append_text(png, info, &out->info);
    append_text(png, end_info, &out->info);
    out->width = w;
    out->height = h;
    out->channels = channels;
    out->bits = want == PngWant::grey16 ? 16 : 8;
    png_destroy_read_struct(&png, &info, &end_info);
    return true;
}

// The caller's rows and what goes into the file beside them.
struct PngRows {
    int width, height;
    int colour, depth;
    const uint8_t *rows;
    size_t row_bytes;
    bool bottom_first; // rows are given bottom row first and written top row first
    bool swap;         // 16-bit samples in host (little-endian) order
    const char *text;  // one "Comment" chunk, where the texture loader looks for its tags
};

// On failure out may already hold the first part of a file; encoded clears it.
bool encode(const PngRows &in, std::vector<uint8_t> *out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, report_error, ignore_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // The jump target can be set only once info exists, and the destroy call accepts a null info,
    // so one branch serves both failures.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, write_to_vector, flush_nothing);
    png_set_IHDR(png, info, in.width, in.height, in.depth, in.colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text comment{};
    // Set before png_write_info, which writes the chunk ahead of the image data. Null or empty
    // text writes no chunk.
    if (in.text && *in.text) {
        comment.compression = PNG_TEXT_COMPRESSION_NONE;
        comment.key = (png_charp) "Comment";
        comment.text = (png_charp)in.text;
        png_set_text(png, info, &comment, 1);
    }
    png_write_info(png, info);
    // PNG stores the high byte first. The swap is set after the header and before the first row,
    // so it applies to all rows.
    if (in.swap)
        png_set_swap(png);
    for (int y = 0; y < in.height; y++) {
        // With bottom_first and a height of 4, row 0 of the file comes from source row 3.
        int source = in.bottom_first ? in.height - 1 - y : y;
        png_write_row(png, (png_const_bytep)(in.rows + in.row_bytes * source));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Empty when the picture has no pixels or libpng refused it.
std::vector<uint8_t> encoded(const PngRows &in)
{
    std::vector<uint8_t> out;
    if (in.width <= 0 || in.height <= 0 || !encode(in, &out))
        out.clear();
    return out;
}

} // namespace

bool read_png_memory(const uint8_t *data, size_t size, Image *out)
{
    return decode(data, size, out, PngWant::rgb8);
}

bool read_png_grey16_memory(const uint8_t *data, size_t size, Image *out)
{
    return decode(data, size, out, PngWant::grey16);
}

std::vector<uint8_t> encode_png(int width, int height, int channels, const uint8_t *pixels, const std::string &text)
{
    // Indexed by the channel count; the test below keeps the unused entry 0 out of reach.
    static const int colour_types[5] = {-1, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
    if (channels < 1 || channels > 4)
        return {};
    return encoded(
        {width, height, colour_types[channels], 8, pixels, (size_t)width * channels, false, false, text.c_str()});
}

std::vector<uint8_t> encode_png_rgb(int width, int height, const uint8_t *rows_bottom_first)
{
    // Rows must be packed without padding: 5 pixels take 15 bytes, where a GL read-back with the
    // default alignment of 4 would use 16.
    return encoded({width, height, PNG_COLOR_TYPE_RGB, 8, rows_bottom_first, (size_t)width * 3, true, false, nullptr});
}

std::vector<uint8_t> encode_png_grey16(int width, int height, const uint16_t *samples)
{
    return encoded(
        {width, height, PNG_COLOR_TYPE_GRAY, 16, (const uint8_t *)samples, (size_t)width * 2, false, true, nullptr});
}
