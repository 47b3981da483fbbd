/*
 * Checks how picture names are derived and how number plates are drawn. The name tests pass plain
 * strings and compare the resulting lists, so they need no files on disk. The plate tests render
 * into an Image and inspect the alpha of its texels, because the digits show up as coverage there.
 */
#include <gtest/gtest.h>

#include "render/gl_caps.h"
#include "render/texture.h"

TEST(Variants, ListsPicturesStartingWithThePrefix)
{
    // Four of these must be left out: the _norm and _spec maps, the picture with other text before
    // the prefix, and the .ppm file. The directory does not matter, but the prefix must begin the
    // file name itself.
    std::vector<std::string> index = {
        "bikes/rider_body-blue.png",     "bikes/rider_body-blue_norm.png", "bikes/rider_body-red.png",
        "bikes/rider_body-red_spec.png", "rider_body-green.png",           "bikes/rider_head-x.png",
        "bikes/other_rider_body-no.png", "bikes/rider_body-old.ppm",
    };
    TextureVariants v = texture_variants_from("rider_body-", index);
    ASSERT_EQ(v.files.size(), 4u);
    ASSERT_EQ(v.texts.size(), 4u);
    // Entry 0 stands for the model's own picture and has no file, so code that walks files must
    // expect a null there.
    EXPECT_EQ(v.files[0], nullptr);
    EXPECT_STREQ(v.texts[0], "default");
    EXPECT_STREQ(v.files[1], "@bikes/rider_body-blue.png");
    EXPECT_STREQ(v.texts[1], "blue");
    EXPECT_STREQ(v.texts[2], "red");
    EXPECT_STREQ(v.files[3], "@rider_body-green.png");
    EXPECT_STREQ(v.texts[3], "green");
}

TEST(MapNames, CandidatesFollowTheTextureThenTheModel)
{
    std::vector<std::string> plain = map_candidates("@bikes/tank.png", "@bikes/yz.jm", "_norm");
    std::vector<std::string> expected = {"@bikes/tank_norm.seq", "@bikes/tank_norm.png", "@bikes/tank_norm.ppm",
                                         "@bikes/yz_norm.seq",   "@bikes/yz_norm.png",   "@bikes/yz_norm.ppm"};
    EXPECT_EQ(plain, expected);
    // The map suffix goes in front of "-repeat", so the wrap marker stays at the end of the name,
    // where the loader looks for it. Without a model just the three texture candidates remain.
    std::vector<std::string> repeat = map_candidates("@tracks/mud-repeat.png", nullptr, "_spec");
    std::vector<std::string> expected_repeat = {"@tracks/mud_spec-repeat.seq", "@tracks/mud_spec-repeat.png",
                                                "@tracks/mud_spec-repeat.ppm"};
    EXPECT_EQ(repeat, expected_repeat);
}

TEST(MapNames, NothingIsLoadedWithoutShaders)
{
    gl_caps.model_shaders = false;
    EXPECT_EQ(load_normal_map("@bikes/tank.png", "@bikes/yz.jm"), 0u);
    EXPECT_EQ(load_specular_map("@bikes/tank.png", "@bikes/yz.jm"), 0u);
}

TEST(NumberPlate, TextIsCentredAndTheBorderTransparent)
{
    const float background[3] = {1, 1, 1}, foreground[3] = {0, 0, 0};
    Image plate;
    // The text starts with a terminal colour escape, which must not be drawn as characters.
    render_number_plate(&plate, 64, 32, "\x1b[31m8", background, foreground);
    ASSERT_EQ(plate.channels, 4);
    ASSERT_TRUE(plate.has_mips);
    auto texel = [&](int x, int y) { return &plate.pixels[(y * 64 + x) * 4]; };
    // The middle of an 8 is ink: coverage shows as alpha, colour as foreground.
    int ink = 0;
    for (int y = 4; y < 28; y++)
        for (int x = 20; x < 44; x++)
            ink += texel(x, y)[3] == 255;
    EXPECT_GT(ink, 50);
    EXPECT_EQ(texel(2, 16)[3], 0); // left of the glyph: clear
    // Clear texels still carry the background colour, 1.0 stored as 255.
    EXPECT_EQ(texel(2, 16)[0], 255);
    for (int x = 0; x < 64; x++)
        EXPECT_EQ(texel(x, 0)[3], 0);
    // Every mip level has transparent outer rows and columns.
    size_t l2 = mip_level_offset(64, 32, 4, 2);
    // Level 2 of a 64x32 plate is 16x8, and this is the alpha of its corner texel.
    EXPECT_EQ(plate.pixels[l2 + 3], 0);
    // Left and right halves balance: the text is centred.
    long left = 0, right = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            left += texel(x, y)[3];
            // 63 - x mirrors the column, so both sums cover 32 columns, counted from opposite
            // edges.
            right += texel(63 - x, y)[3];
        }
    EXPECT_NEAR((double)left / right, 1.0, 0.1);
}

TEST(NumberPlate, WideNumbersStayOnThePlate)
{
    const float background[3] = {0, 0, 0}, foreground[3] = {1, 1, 1};
    Image plate;
    render_number_plate(&plate, 32, 32, "888888", background, foreground);
    int ink = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            ink += plate.pixels[(y * 32 + x) * 4 + 3] > 0;
    EXPECT_GT(ink, 0);
    // The plate still holds the picture from above, so a zero width has to empty the image and not
    // merely return early.
    render_number_plate(&plate, 0, 32, "1", background, foreground);
    EXPECT_TRUE(plate.pixels.empty());
}
