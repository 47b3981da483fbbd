/*
 * Writes a small grey PNG into memory with libpng and reads it back with read_png_memory. The
 * picture combines a transparent grey value with two text chunks, one on either side of the image
 * data, so the reader has to widen grey to RGBA and go on collecting text after the last row.
 */
#include <csetjmp>
#include <gtest/gtest.h>
#include <png.h>

#include "formats/image.h"

namespace
{

// Write callback for libpng, which hands over the file in pieces; they are appended in order to
// the vector given to png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t n)
{
    auto *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}

// A 2x2 grey PNG with a palette-free transparency colour and text chunks both
// before and after the image data.
std::vector<uint8_t> grey_png_with_text()
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must come before the writing calls.
    // The empty result fails the test's first assertion.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 transparent{};
    transparent.gray = 7;
    png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_text before{};
    before.compression = PNG_TEXT_COMPRESSION_NONE;
    before.key = (png_charp) "Comment";
    before.text = (png_charp) "[mip_max_alpha]";
    png_set_text(png, info, &before, 1);
    // Writes the chunks set so far; the transparent value has to precede the image data.
    png_write_info(png, info);
    uint8_t rows[2][2] = {{7, 100}, {200, 7}};
    for (auto &row : rows)
        png_write_row(png, row);
    png_text after = before;
    after.text = (png_charp) "[compress]";
    // Set after png_write_info, so png_write_end puts this text behind the rows.
    png_set_text(png, info, &after, 1);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

TEST(Png, GreyWithTransparencyBecomesRgbaAndCollectsEveryTextChunk)
{
    std::vector<uint8_t> file = grey_png_with_text();
    ASSERT_FALSE(file.empty());
    Image image;
    ASSERT_TRUE(read_png_memory(file.data(), file.size(), &image));
    EXPECT_EQ(image.channels, 4);
    // Grey 7 matches the transparent value and gets alpha 0; 100 and 200 get 255.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{7, 7, 7, 0, 100, 100, 100, 255, 200, 200, 200, 255, 7, 7, 7, 0}));
    EXPECT_NE(image.info.find("[mip_max_alpha]"), std::string::npos);
    EXPECT_NE(image.info.find("[compress]"), std::string::npos);
}
