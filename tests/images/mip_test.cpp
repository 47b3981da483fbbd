/*
 * Checks the smaller levels that build_mip_chain appends to an image's pixels, behind level 0 and
 * with no gaps. The expected bytes are found either by mip_level_offset or by counting the texels
 * of level 0. Other tests cover levels taken from the picture itself, the test that compares a
 * level with the next one, and resizing and widening. The chain must be built before
 * next_level_reproduces is asked.
 */
#include <gtest/gtest.h>

#include "formats/image.h"
#include "image_files.h"

TEST(Mip, ChainSizesHalveDownToOne)
{
    // A side that reaches 1 stays there while the other goes on halving.
    EXPECT_EQ(mip_level_count(8, 2), 4); // 8x2, 4x1, 2x1, 1x1
    EXPECT_EQ(mip_chain_bytes(8, 2, 3), (size_t)(16 + 4 + 2 + 1) * 3);
    EXPECT_EQ(mip_level_offset(8, 2, 4, 2), (size_t)(16 + 4) * 4);
}

TEST(Mip, RgbLevelsArePlainMeans)
{
    Image image = flat_image(2, 2, 3, 0);
    uint8_t values[] = {10, 20, 30, 41};
    for (int i = 0; i < 4; i++)
        image.pixels[i * 3] = values[i];
    build_mip_chain(&image);
    EXPECT_EQ(image.pixels.size(), (size_t)5 * 3);
    // Level 0 takes 4 x 3 = 12 bytes, so offset 12 is the red of level 1: 101 >> 2 = 25.
    EXPECT_EQ(image.pixels[12], (10 + 20 + 30 + 41) >> 2);
}

TEST(Mip, AlphaWeightsColourAndMaxAlphaKeepsTheLargest)
{
    // One opaque red texel among three transparent green ones.
    Image image = flat_image(2, 2, 4, 0);
    const uint8_t texels[4][4] = {{255, 0, 0, 200}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}};
    for (int i = 0; i < 4; i++)
        std::copy_n(texels[i], 4, &image.pixels[i * 4]);
    // Copied before the first build, because building appends to the image and the second build
    // must also start from level 0 alone.
    Image max_alpha = image;
    build_mip_chain(&image);
    const uint8_t *mean = &image.pixels[16];
    // Weighted by alpha, red is 255 * 200 / 200 = 255; a plain mean would give 63 and let in green
    // from the invisible texels. Alpha itself is a plain mean, 200 / 4 = 50.
    EXPECT_EQ(mean[0], 255); // only the visible texel gives colour
    EXPECT_EQ(mean[1], 0);
    EXPECT_EQ(mean[3], 50);
    build_mip_chain(&max_alpha, true);
    EXPECT_EQ(max_alpha.pixels[16 + 3], 200);
}

TEST(Mip, AllTransparentOrAllOpaqueUsePlainMeans)
{
    // With alpha 0 throughout, the weights add up to 0 and a weighted mean would have nothing to
    // divide by. Both passes expect 151 >> 1 = 75.
    for (uint8_t alpha : {0, 255}) {
        Image image = flat_image(2, 1, 4, alpha);
        image.pixels[0] = 100;
        image.pixels[4] = 51;
        build_mip_chain(&image);
        EXPECT_EQ(image.pixels[8], (100 + 51) >> 1) << (int)alpha;
    }
}

TEST(Mip, CustomLevelsComeFromTheFile)
{
    // 4 wide, 6 high: level 0 is 4x4, level 1 (2x2) below it at the left,
    // level 2 (1x1) right of level 1.
    Image image = flat_image(4, 6, 3, 0);
    // Writes the first channel of a texel, counting rows of 4 texels from the top of the whole 4 x
    // 6 picture.
    auto set = [&](int x, int y, uint8_t v) { image.pixels[(y * 4 + x) * 3] = v; };
    set(0, 4, 11), set(1, 4, 12), set(0, 5, 13), set(1, 5, 14);
    set(2, 4, 99);
    image.info = "[mip_custom]";
    ASSERT_TRUE(apply_custom_mips(&image));
    EXPECT_EQ(image.height, 4);
    // Level 1 starts at 16 * 3 = 48 and level 2 at 48 + 12 = 60. Offset l1 + 9 is the fourth texel
    // of level 1, taken from (1,5).
    size_t l1 = mip_level_offset(4, 4, 3, 1), l2 = mip_level_offset(4, 4, 3, 2);
    EXPECT_EQ(image.pixels[l1], 11);
    EXPECT_EQ(image.pixels[l1 + 9], 14);
    EXPECT_EQ(image.pixels[l2], 99);

    // This one has no tag, and its 5 rows are one short of the 4 + 2 that the levels need. A
    // refusal must leave the height as it was.
    Image bad = flat_image(4, 5, 3, 0);
    EXPECT_FALSE(apply_custom_mips(&bad));
    EXPECT_EQ(bad.height, 5);
}

TEST(Mip, ContentTestAcceptsSmoothAndRejectsNoise)
{
    Image flat = flat_image(64, 64, 3, 90);
    build_mip_chain(&flat);
    EXPECT_TRUE(next_level_reproduces(flat));
    Image noise = noise_image(64, 64, 3);
    build_mip_chain(&noise);
    EXPECT_FALSE(next_level_reproduces(noise));
    // A gentle horizontal ramp is reproduced by interpolation.
    Image ramp = flat_image(64, 4, 3, 0);
    // Columns rise by 2, up to 126, so level 1 holds 1, 5, 9 and so on, from which the columns
    // between can be interpolated.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 64; x++)
            for (int c = 0; c < 3; c++)
                ramp.pixels[(y * 64 + x) * 3 + c] = (uint8_t)(x * 2);
    build_mip_chain(&ramp);
    EXPECT_TRUE(next_level_reproduces(ramp));
}

TEST(Mip, ResampleAndWiden)
{
    Image image = noise_image(3, 3, 3);
    resample_image(&image, 2, 2);
    EXPECT_EQ(image.pixels.size(), (size_t)12);
    build_mip_chain(&image);
    // Widening must cover the whole chain: 5 texels grow from 15 to 20 bytes, and the last byte is
    // the alpha of level 1.
    widen_to_rgba(&image);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.pixels.size(), mip_chain_bytes(2, 2, 4));
    EXPECT_EQ(image.pixels[3], 255);
    EXPECT_EQ(image.pixels.back(), 255);
}
