/*
 * Feeds small hand-built files and freshly encoded ones to the J7, PPM, PGM and PNG readers and
 * compares the resulting Image fields with values worked out by hand. Readers return false on bad
 * input; the J7 and half-a-PNG cases also check that no pixels are left behind, and the PPM and
 * PGM cases check the text from image_error(). Writers are tested by reading their output back, so
 * a failure there can lie on either side. Several tests pass one Image to a series of readers,
 * which relies on a successful read replacing the earlier contents.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/image.h"
#include "image_files.h"

TEST(J7, AllZeroBytesDecodeToZero)
{
    std::vector<uint8_t> file = bytes_of("J7\n4 3\n");
    // A J7 pixel takes four bytes, so 4 * 3 pixels need 48 bytes after the header. Zero residuals
    // on top of zero predictions must give zero everywhere.
    file.resize(file.size() + 4 * 3 * 4, 0);
    Image image;
    ASSERT_TRUE(read_j7_memory(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.channels, 4);
    for (uint8_t p : image.pixels)
        EXPECT_EQ(p, 0);
}

TEST(J7, FirstRowPredictsFromTheLeft)
{
    // Channel 0 of a 3x1 J6 image: bytes 10, 0, 0 are 10 then "same as left" twice.
    std::vector<uint8_t> file = bytes_of("J6 3 1\n");
    // Samples are interleaved by pixel, so channel 0 sits at body[0], body[3] and body[6], the
    // same indices that are checked in image.pixels. The other two channels stay zero.
    uint8_t body[] = {10, 0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), body, body + sizeof body);
    Image image;
    ASSERT_TRUE(read_j7_memory(file.data(), file.size(), &image));
    ASSERT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels[0], 10);
    EXPECT_EQ(image.pixels[3], 10);
    EXPECT_EQ(image.pixels[6], 10);
}

TEST(J7, InteriorPredictionIsClampedGradient)
{
    // 2x2 grey-ish: left + up - upleft = 200 + 200 - 10 = 390 -> clamped to 255.
    std::vector<uint8_t> file = bytes_of("J6\n# comment before the width\n2\n# and the height\n2\n");
    // One line of thought per pixel, three equal channels each: 10 is stored as it is, the next
    // two add 190 to their only neighbour, and the last adds 0 to the clamped prediction, so 255
    // comes from the clamp alone.
    uint8_t body[] = {10, 10, 10, 190, 190, 190, 190, 190, 190, 0, 0, 0};
    file.insert(file.end(), body, body + sizeof body);
    Image image;
    ASSERT_TRUE(read_j7_memory(file.data(), file.size(), &image));
    EXPECT_EQ(image.pixels[3], 200); // (1,0) = left 10 + 190
    EXPECT_EQ(image.pixels[6], 200); // (0,1) = up 10 + 190
    EXPECT_EQ(image.pixels[9], 255); // (1,1) = clamp(200 + 200 - 10)
}

TEST(J7, EncoderRoundTrips)
{
    // Three channels and four channels take different headers (J6 and J7). The odd 37 x 21 size
    // keeps width and height from being swapped unnoticed.
    for (int channels : {3, 4}) {
        Image source = noise_image(37, 21, channels, channels);
        std::vector<uint8_t> file = encode_j7(source);
        Image back;
        ASSERT_TRUE(read_j7_memory(file.data(), file.size(), &back));
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, source.pixels);
    }
}

// An input that must be refused, with a label that is printed when the check fails.
struct BadFile {
    const char *what;
    std::string bytes;
};

TEST(J7, BadFilesAreRefused)
{
    // The short file needs 2 * 2 * 4 = 16 bytes and has 3. The two huge sizes ask for
    // 10,000,000,000 and 256,000,000 pixels with no data at all; the first count does not even fit
    // in 32 bits.
    const BadFile cases[] = {
        {"empty", ""},
        {"wrong magic", "J8 2 2\n"},
        {"missing height", "J7 2\n"},
        {"negative width", "J7 -2 2\n"},
        {"short data", "J7 2 2\nabc"},
        {"huge", "J7 100000 100000\n"},
        {"huge area", "J7 16000 16000\n"},
    };
    for (auto &c : cases) {
        Image image;
        // For the empty case the vector has size 0 and its data() may be null, so the reader has
        // to cope with that pair.
        std::vector<uint8_t> b = bytes_of(c.bytes);
        EXPECT_FALSE(read_j7_memory(b.data(), b.size(), &image)) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
}

TEST(Ppm, BinaryAndTextFormsWithComments)
{
    // Comments may stand on their own line or follow a number on the same line; neither may
    // disturb the width, height and maximum that come after.
    std::vector<uint8_t> p6 = bytes_of("P6\n# made by hand\n2 # width done\n1\n255\n");
    uint8_t body[] = {1, 2, 3, 250, 251, 252};
    p6.insert(p6.end(), body, body + 6);
    Image image;
    ASSERT_TRUE(read_ppm_memory(p6.data(), p6.size(), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(body, body + 6));

    // The maximum here is 15, so samples are stretched to 0..255: 5 becomes 5 * 255 / 15 = 85 and
    // 15 becomes 255.
    std::vector<uint8_t> p3 = bytes_of("P3\n1 2\n15\n0 15 5\n15 15 15\n");
    ASSERT_TRUE(read_ppm_memory(p3.data(), p3.size(), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 255, 85, 255, 255, 255}));
}

TEST(Ppm, SixteenBitSamplesAreScaled)
{
    std::vector<uint8_t> p6 = bytes_of("P6 1 1 65535\n");
    // Samples are two bytes, high byte first. 0x8000 gives 32768 * 255 / 65535 = 127.5, cut down
    // to 127; simply keeping the high byte would give 128.
    uint8_t body[] = {0xff, 0xff, 0x80, 0x00, 0x00, 0x00};
    p6.insert(p6.end(), body, body + 6);
    Image image;
    ASSERT_TRUE(read_ppm_memory(p6.data(), p6.size(), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 127, 0}));
}

// A broken header or body and the exact text image_error() must give for it. The PPM and PGM tests
// share this type.
struct HeaderCase {
    const char *bytes;
    const char *error;
};

TEST(Ppm, HeaderErrorsNameTheProblem)
{
    // A maximum of 0 is reported as a dimension error, like a missing or negative size. The short
    // cases have good headers: 4 x 4 needs 48 bytes and has 2, and the P3 file has two of its
    // three samples.
    const HeaderCase cases[] = {
        {"P5 1 1 255\n\x01", "Can't parse PPM header"},
        {"", "Can't parse PPM header"},
        {"P6 -1 1 255\n", "Can't get PPM dimensions"},
        {"P6 1\n", "Can't get PPM dimensions"},
        {"P6 1 1 0\n\x01\x01\x01", "Can't get PPM dimensions"},
        {"P6 99999 99999 255\n", "Can't get PPM dimensions"},
        {"P6 4 4 255\n\x01\x02", "Short PPM data"},
        {"P3 1 1 255\n1 2", "Short PPM data"},
    };
    for (auto &c : cases) {
        Image image;
        // The string ends at the first zero byte of the literal, so table entries can only carry
        // non-zero data bytes.
        std::string s = c.bytes;
        EXPECT_FALSE(read_ppm_memory((const uint8_t *)s.data(), s.size(), &image)) << c.bytes;
        EXPECT_STREQ(image_error(), c.error) << c.bytes;
    }
}

TEST(Pgm, ReadsGreyAndNamesItsErrors)
{
    std::vector<uint8_t> p5 = bytes_of("P5\n3 1\n255\n");
    uint8_t body[] = {0, 128, 255};
    p5.insert(p5.end(), body, body + 3);
    Image image;
    ASSERT_TRUE(read_pgm_memory(p5.data(), p5.size(), &image));
    EXPECT_EQ(image.channels, 1);
    EXPECT_EQ(image.pixels, std::vector<uint8_t>(body, body + 3));
    EXPECT_FALSE(image.has_mips);

    // The whole file sits on one line and its maximum is 100, so 50 becomes 50 * 255 / 100 =
    // 127.5, cut to 127, and 100 becomes 255.
    std::vector<uint8_t> p2 = bytes_of("P2 2 1 100 50 100");
    ASSERT_TRUE(read_pgm_memory(p2.data(), p2.size(), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{127, 255}));

    // A colour file with P6 is refused at the header by the PGM reader, even though the PPM reader
    // takes it.
    const HeaderCase cases[] = {
        {"P6 1 1 255\n\x01\x01\x01", "Can't parse PGM header"},
        {"P5 x 1 255\n", "Can't get PGM dimensions"},
        {"P5 1 -3 255\n", "Can't get PGM dimensions"},
    };
    for (auto &c : cases) {
        std::string s = c.bytes;
        EXPECT_FALSE(read_pgm_memory((const uint8_t *)s.data(), s.size(), &image)) << c.bytes;
        EXPECT_STREQ(image_error(), c.error) << c.bytes;
    }
}

TEST(Png, RgbWriterStoresTopRowFirstAndReadsBack)
{
    // Rows given bottom first: the first row handed in is the bottom of the picture.
    const uint8_t bottom_first[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Each row is 2 * 3 = 6 bytes, so the expected pixels are the two halves of the input swapped.
    std::vector<uint8_t> png = encode_png_rgb(2, 2, bottom_first);
    ASSERT_FALSE(png.empty());
    Image image;
    ASSERT_TRUE(read_png_memory(png.data(), png.size(), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST(Png, EncoderKeepsEveryChannelLayoutAndTheInfoText)
{
    // 2x2, top row first; the reader widens grey to RGB and grey with alpha to RGBA.
    const uint8_t grey[] = {0, 90, 180, 255};
    const uint8_t grey_alpha[] = {10, 0, 20, 85, 30, 170, 40, 255};
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The first pixel has alpha 0 but colour 1, 2, 3, which must survive: colour is neither
    // cleared nor multiplied by alpha.
    const uint8_t rgba[] = {1, 2, 3, 0, 4, 5, 6, 64, 7, 8, 9, 128, 10, 11, 12, 255};
    struct Case {
        int channels;
        const uint8_t *pixels;
        const char *text;
        int read_channels;
        // The entries {rgb, rgb + 12} and {rgba, rgba + 16} fill this vector from a pointer range,
        // while the grey ones list their bytes.
        std::vector<uint8_t> read;
    } cases[] = {
        {1, grey, "[terrain]", 3, {0, 0, 0, 90, 90, 90, 180, 180, 180, 255, 255, 255}},
        {2, grey_alpha, "", 4, {10, 10, 10, 0, 20, 20, 20, 85, 30, 30, 30, 170, 40, 40, 40, 255}},
        {3, rgb, "[compress] [mip_max_alpha]", 3, {rgb, rgb + 12}},
        {4, rgba, "[wrap]", 4, {rgba, rgba + 16}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> png = encode_png(2, 2, c.channels, c.pixels, c.text);
        Image image;
        ASSERT_TRUE(read_png_memory(png.data(), png.size(), &image)) << c.channels << " " << image_error();
        EXPECT_EQ(image.channels, c.read_channels) << c.channels;
        EXPECT_EQ(image.pixels, c.read) << c.channels;
        EXPECT_EQ(image.info, c.text) << c.channels;
        EXPECT_EQ(encode_png(2, 2, c.channels, c.pixels, c.text), png) << "not deterministic: " << c.channels;
    }
    // Five channels would need 20 bytes for 2 x 2 pixels and rgba holds 16, so the count must be
    // refused before pixels are read. Refusal shows as an empty result.
    for (int channels : {0, 5})
        EXPECT_TRUE(encode_png(2, 2, channels, rgba).empty()) << channels;
    EXPECT_TRUE(encode_png(0, 2, 3, rgb).empty());
}

TEST(Png, Grey16WriterRoundTripsThroughFiles)
{
    auto dir = fresh_directory("grey16");
    // The largest sample is 34 * 1871 + 3 = 63617, so the cast to 16 bits loses nothing, and the
    // values use both bytes, which would reveal swapped byte order.
    std::vector<uint16_t> samples(7 * 5);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (uint16_t)(i * 1871 + 3);
    std::string path = (dir / "height.png").string();
    ASSERT_TRUE(write_png_grey16(path.c_str(), 7, 5, samples.data()));
    Image image;
    ASSERT_TRUE(read_png_grey16_file(path.c_str(), &image));
    EXPECT_EQ(image.bits, 16);
    EXPECT_EQ(image.samples16, samples);
    // The same file read as colour is cut to 8 bits and widened to RGB.
    ASSERT_TRUE(read_png_file(path.c_str(), &image));
    EXPECT_EQ(image.channels, 3);
    // Index 3 is the first channel of the second pixel. Its sample is 1874, and 1874 >> 8 is 7.
    EXPECT_EQ(image.pixels[3], samples[1] >> 8);
    std::filesystem::remove_all(dir);
}

TEST(Png, RgbFileGetsItsInfoSideFile)
{
    auto dir = fresh_directory("info");
    Image source = noise_image(4, 4, 3);
    std::string path = (dir / "tagged.png").string();
    write_file(path, png_of(source));
    // The side file's name is the full PNG name with ".info" added, and it must exist before the
    // PNG is read.
    write_file(path + ".info", std::string("[mip_max_alpha] [compress]\n"));
    Image image;
    ASSERT_TRUE(read_png_file(path.c_str(), &image));
    EXPECT_EQ(image.pixels, source.pixels);
    EXPECT_NE(image.info.find("[compress]"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(Png, BrokenFilesAreRefused)
{
    Image source = noise_image(16, 16, 3);
    std::vector<uint8_t> png = png_of(source);
    Image image;
    // Half the file keeps the signature and header but loses the end of the data, so the failure
    // comes after decoding could have begun.
    std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
    EXPECT_FALSE(read_png_memory(cut.data(), cut.size(), &image));
    EXPECT_TRUE(image.pixels.empty());
    std::vector<uint8_t> not_png = bytes_of("GIF89a....");
    EXPECT_FALSE(read_png_memory(not_png.data(), not_png.size(), &image));
    // A header promising a huge picture with almost no data behind it.
    std::vector<uint8_t> huge = png;
    huge[16] = 0, huge[17] = 0, huge[18] = 0x3f, huge[19] = 0xff; // width 16383
    huge[20] = 0, huge[21] = 0, huge[22] = 0x3f, huge[23] = 0xff; // height 16383
    // The checksum covers the chunk's 4-byte type and 13-byte body, 17 bytes from offset 12, and
    // is stored high byte first at offset 29. Without the new value the file would be refused for
    // a bad checksum and the size would never be tested.
    uLong crc = crc32(0, huge.data() + 12, 17);                   // keep the header chunk valid
    huge[29] = (uint8_t)(crc >> 24), huge[30] = (uint8_t)(crc >> 16), huge[31] = (uint8_t)(crc >> 8);
    huge[32] = (uint8_t)crc;
    EXPECT_FALSE(read_png_memory(huge.data(), huge.size(), &image));
    // A colour PNG asked for as 16-bit grey.
    EXPECT_FALSE(read_png_grey16_memory(png.data(), png.size(), &image));
}

TEST(AnyImage, DispatchesOnTheFirstWord)
{
    Image image;
    // The three formats go through one entry point into the same image; channel counts 3 and 4
    // tell the P6 and J7 results apart.
    std::vector<uint8_t> p6 = bytes_of("P6 1 1 255\n\x01\x02\x03");
    ASSERT_TRUE(read_any_image_memory(p6.data(), p6.size(), &image));
    EXPECT_EQ(image.channels, 3);
    std::vector<uint8_t> j7 = bytes_of("J7 1 1\n\x01\x02\x03\x04");
    ASSERT_TRUE(read_any_image_memory(j7.data(), j7.size(), &image));
    EXPECT_EQ(image.channels, 4);
    std::vector<uint8_t> png = png_of(noise_image(2, 2, 3));
    ASSERT_TRUE(read_any_image_memory(png.data(), png.size(), &image));
    EXPECT_EQ(image.width, 2);
}
