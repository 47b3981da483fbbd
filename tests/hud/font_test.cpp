// Font pictures read by their marker cells, text measured and laid out, and
// the generated font pictures read back through the game data.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "formats/image_io.h"
#include "render/font.h"
#include "render/text.h"
#include "render/texture.h"
#include "support/game_data_home.h"

namespace
{

// Opaque magenta. All four bytes are compared, so the transparent white of the test pictures never
// counts as a marker.
constexpr uint8_t marker[4] = {255, 0, 255, 255};

// An RGBA picture of transparent white with markers in the first row at
// `cells` and in the first column at `bands`; glyph texels opaque.
Image marked_picture(int width, int height, std::initializer_list<int> cells, std::initializer_list<int> bands)
{
    Image image;
    image.width = width, image.height = height, image.channels = 4;
    // Every byte starts at 255, then each fourth one, the alpha, is cleared: white that is fully
    // transparent.
    image.pixels.assign((size_t)width * height * 4, 255);
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 0;
    // The corner marker is set for every picture. It opens both the first cell and the first band,
    // so glyph texels begin at column 1 and row 1.
    auto set = [&](int x, int y) { memcpy(&image.pixels[((size_t)y * width + x) * 4], marker, 4); };
    set(0, 0);
    for (int x : cells)
        set(x, 0);
    for (int y : bands)
        set(0, y);
    return image;
}

bool has_marker(const Image &image)
{
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        if (memcmp(&image.pixels[i], marker, 4) == 0)
            return true;
    return false;
}

// Glyph "A" 10 texels wide, "B" 5, in a band 20 high: advances 0.5 and 0.25.
Font two_glyph_font()
{
    // Markers at columns 0, 11 and 17 leave columns 1-10 for "A" and 12-16 for "B"; those at rows
    // 0 and 21 leave rows 1-20. Hence 10 / 20 = 0.5 and 5 / 20 = 0.25.
    Image image = marked_picture(32, 22, {11, 17}, {21});
    Font font{};
    // EXPECT, since gtest's ASSERT macros return without a value and can't be used in a function
    // that returns a Font.
    EXPECT_TRUE(parse_font_image(&image, "AB", &font));
    return font;
}

} // namespace

TEST(FontCells, BoxesRunBetweenMarkersAndAdvanceByBandHeight)
{
    Image image = marked_picture(32, 22, {11, 17}, {21});
    Font font{};
    ASSERT_TRUE(parse_font_image(&image, "AB", &font));
    const Glyph &a = font.glyphs['A'], &b = font.glyphs['B'];
    EXPECT_TRUE(a.present && b.present);
    // A box holds left, top, right, bottom as fractions of the picture. The left and top edges lie
    // one texel past a marker; the right and bottom ones are the closing marker's own position, so
    // the marker texel stays outside.
    EXPECT_FLOAT_EQ(a.box[0], 1 / 32.0f);
    EXPECT_FLOAT_EQ(a.box[2], 11 / 32.0f);
    EXPECT_FLOAT_EQ(a.box[1], 1 / 22.0f);
    EXPECT_FLOAT_EQ(a.box[3], 21 / 22.0f);
    EXPECT_FLOAT_EQ(b.box[0], 12 / 32.0f);
    EXPECT_FLOAT_EQ(b.box[2], 17 / 32.0f);
    EXPECT_FLOAT_EQ(a.advance, 0.5f);
    EXPECT_FLOAT_EQ(b.advance, 0.25f);
    EXPECT_FALSE(font.glyphs['C'].present);
    // The parser works on the caller's picture in place, so the markers must be gone from the same
    // image that was passed in.
    EXPECT_FALSE(has_marker(image)) << "markers must not reach the texture";
}

// Two cells a band: "a" and "b" fill the first, "c" and "d" take the same columns in the second.
TEST(FontCells, GlyphsGoOnToTheNextBand)
{
    // Two bands (rows 1-9 and 11-19) sharing the first row's cells.
    Image image = marked_picture(16, 21, {5, 9}, {10, 20});
    Font font{};
    ASSERT_TRUE(parse_font_image(&image, "abcd", &font));
    EXPECT_FLOAT_EQ(font.glyphs['a'].box[1], 1 / 21.0f);
    EXPECT_FLOAT_EQ(font.glyphs['c'].box[0], 1 / 16.0f);
    EXPECT_FLOAT_EQ(font.glyphs['c'].box[1], 11 / 21.0f);
    EXPECT_FLOAT_EQ(font.glyphs['d'].box[3], 20 / 21.0f);
    // The second cell is columns 6-8, 3 texels wide, and a band is 9 rows high. The advance
    // divides by the band's height, not the picture's 21.
    EXPECT_FLOAT_EQ(font.glyphs['d'].advance, 3 / 9.0f);
}

TEST(FontCells, BadPicturesAreRefused)
{
    struct Case {
        const char *what;
        Image image;
        const char *glyphs;
    } cases[] = {
        {"fewer cells than glyphs", marked_picture(32, 22, {11}, {21}), "AB"},
        {"no cell marker", marked_picture(32, 22, {}, {21}), "A"},
        {"no band marker", marked_picture(32, 22, {11}, {}), "A"},
        {"no glyphs asked for", marked_picture(32, 22, {11}, {21}), ""},
        {"one texel high", marked_picture(32, 1, {11}, {}), "A"},
    };
    // Not const, because the parser takes a picture it may change. A refusal must also leave the
    // font without the glyph, even where the picture has a good cell for it.
    for (auto &c : cases) {
        Font font{};
        EXPECT_FALSE(parse_font_image(&c.image, c.glyphs, &font)) << c.what;
        EXPECT_FALSE(font.glyphs['A'].present) << c.what;
    }
    // The layout is one that would do for "A"; only the channel count is wrong.
    Image grey = marked_picture(32, 22, {11}, {21});
    grey.channels = 1;
    Font font{};
    EXPECT_FALSE(parse_font_image(&grey, "A", &font));
}

TEST(TextWidth, MeasuresTheLastLineWithoutEscapes)
{
    Font font = two_glyph_font();
    // The tab cases show stops rather than a fixed width: a tab after "A" or at the line start
    // leads to the same place, 8 missing advances in. For "ABA\rB" the first pass reaches 0.5 +
    // 0.25 + 0.5 = 1.25, and the "B" drawn over it ends at only 0.25.
    const float missing = missing_glyph_advance;
    struct Case {
        const char *text;
        float width;
    } cases[] = {
        {"", 0},
        {"A", 0.5f},
        {"AB", 0.75f},
        {"AzB", 0.75f + missing}, // a missing glyph advances 2/3
        {" ", missing},           // and so does a space, which the font lacks
        {"\xe9", missing},        // a code above 127
        {"AB\nA", 0.5f},          // only the last line counts
        {"AB\n", 0},
        {"ABA\rB", 1.25f}, // back to the line start: the widest reach counts
        {"A\tB", 8 * missing + 0.25f},
        {"\tB", 8 * missing + 0.25f},
        {"\x1b[1;31mA\x1b[0mB", 0.75f},
        {"\x1b[99999999999999999999mA", 0.5f}, // a runaway number
        {"\x1bxA", 0.5f},                      // ESC ended by any of @..~
        {"A\x1b[12", 0.5f},                    // cut off at the end
        {"\x1b[1 A", missing + 0.5f},          // not ended: the rest is text
    };
    for (auto &c : cases)
        EXPECT_NEAR(text_width(font, c.text), c.width, 1e-5f) << '"' << c.text << '"';
    // With escapes off, ESC is an ordinary code the font lacks, so it advances like a missing
    // glyph. The literal is in two parts because "A" is a hex digit and would be taken into the \x
    // escape.
    EXPECT_NEAR(text_width(font,
                           "\x1b"
                           "A",
                           text_no_escapes),
                missing + 0.5f, 1e-5f);
    EXPECT_EQ(text_width(font, nullptr), 0);
}

TEST(TextLayout, GlyphsSitAtTheirAdvancesAndMissingOnesLeaveAGap)
{
    Font font = two_glyph_font();
    std::vector<TextQuad> q;
    // Four printable codes but three quads: "?" moves the pen on without a quad. A line is 1 high
    // and y falls going down, so the second line runs from -1 to -2.
    layout_text(font, {1, 1, 1, 1}, "A?B\nB", 0, &q);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].x0, 0);
    EXPECT_FLOAT_EQ(q[0].x1, 0.5f);
    EXPECT_FLOAT_EQ(q[0].y0, 0);
    EXPECT_FLOAT_EQ(q[0].y1, -1);
    EXPECT_FLOAT_EQ(q[1].x0, 0.5f + missing_glyph_advance);
    EXPECT_FLOAT_EQ(q[1].s0, font.glyphs['B'].box[0]);
    EXPECT_FLOAT_EQ(q[2].x0, 0);
    EXPECT_FLOAT_EQ(q[2].y0, -1); // the next line down
    EXPECT_FLOAT_EQ(q[2].y1, -2);
}

TEST(TextLayout, ClippingCutsTheCrossingGlyphAndDropsTheRest)
{
    Font font = two_glyph_font();
    std::vector<TextQuad> q;
    // The glyphs would span 0-0.5, 0.5-1 and 1-1.5. The limit halves the second one and leaves no
    // room for the third.
    layout_text(font, {1, 1, 1, 1}, "AAA", 0, &q, 0.75f);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[1].x1, 0.75f);
    const Glyph &a = font.glyphs['A'];
    // The texture is cut by the same share as the quad, or the glyph would be squeezed: halfway
    // from 1/32 to 11/32 is 6/32. The cut is sideways only, so t1 keeps its full value.
    EXPECT_FLOAT_EQ(q[1].s1, a.box[0] + (a.box[2] - a.box[0]) / 2);
    EXPECT_FLOAT_EQ(q[1].t1, a.box[3]);
}

TEST(TextLayout, EscapeSequencesColourTheFollowingGlyphs)
{
    Font font = two_glyph_font();
    // Grey with an alpha of its own, so that a return to the caller's colour can't be mistaken for
    // white, and so that the alpha is seen to pass through every escape unchanged.
    const TextColour caller = {0.5f, 0.5f, 0.5f, 0.8f};
    struct Case {
        const char *text;
        int flags;
        TextColour last; // colour of the last glyph
    } cases[] = {
        {"\x1b[1;31mA", 0, {1, 0, 0, 0.8f}}, // bright red
        {"\x1b[31;1mA", 0, {1, 0, 0, 0.8f}},
        {"\x1b[31mA", 0, {0.75f, 0, 0, 0.8f}},
        {"\x1b[1;31mA\x1b[0mB", 0, caller}, // back to the caller's colour
        {"\x1b[1;31mA\x1b[mB", 0, caller},
        {"\x1b[1mA", 0, {0.75f, 0.75f, 0.75f, 0.8f}}, // bold brightens the caller's colour
        {"\x1b[1;22mA", 0, caller},
        {"\x1b[37mA", 0, {0.75f, 0.75f, 0.75f, 0.8f}},
        {"\x1b[30;1mA", 0, {0, 0, 0, 0.8f}}, // bright black is black
        {"\x1b[41mA", 0, caller},            // background codes need the flag
        {"\x1b[41mA", text_background, {0.75f, 0, 0, 0.8f}},
        {"\x1b[31mA", text_background, caller},
        {"\x1b[31HA", 0, caller}, // only "m" acts
        {"\x1b[1;31mA", text_ignore_colour, caller},
    };
    for (auto &c : cases) {
        std::vector<TextQuad> q;
        layout_text(font, caller, c.text, c.flags, &q);
        // Each text begins with ESC; the + 1 skips it so that the raw code does not reach the
        // terminal in a failure message.
        ASSERT_FALSE(q.empty()) << c.text + 1;
        TextColour got = q.back().colour;
        EXPECT_NEAR(got.r, c.last.r, 1e-6f) << c.text + 1;
        EXPECT_NEAR(got.g, c.last.g, 1e-6f) << c.text + 1;
        EXPECT_NEAR(got.b, c.last.b, 1e-6f) << c.text + 1;
        EXPECT_NEAR(got.a, c.last.a, 1e-6f) << c.text + 1;
    }
    std::vector<TextQuad> q;
    layout_text(font, {1, 1, 1, 1}, "\x1b[1mA", 0, &q);
    EXPECT_FLOAT_EQ(q[0].colour.r, 1); // bold never passes full intensity
}

// At fov 90 the tangent of the half-angle is 1. From 4:3 upwards y stays at 0.75 of the tangent
// and x grows with the window: 16/9 * 0.75 = 1.333. In the square window x stays 1 and y rises to
// 1.
TEST(ScreenExtents, WideWindowsSeeTheHeightOfAFourByThreeView)
{
    struct Case {
        int width, height;
        float fov, x, y;
    } cases[] = {
        {1600, 900, 90, 1.7777778f * 0.75f, 0.75f},
        {800, 600, 90, 1, 0.75f},
        {600, 600, 90, 1, 1},
        {1280, 720, 110, 1.7777778f * 0.75f * std::tan(55 * (float)M_PI / 180),
         0.75f * std::tan(55 * (float)M_PI / 180)},
    };
    for (auto &c : cases) {
        ScreenExtents e = screen_extents(c.width, c.height, c.fov);
        EXPECT_NEAR(e.x, c.x, 1e-5f) << c.width << "x" << c.height;
        EXPECT_NEAR(e.y, c.y, 1e-5f) << c.width << "x" << c.height;
    }
}

namespace
{

unsigned fake_textures = 0;
unsigned fake_create(const uint8_t *, int, int, int, int, unsigned long *bytes)
{
    *bytes = 0;
    // Handles count up from 1, since 0 stands for no texture in the checks below.
    return ++fake_textures;
}
void fake_update(unsigned, const uint8_t *, int, int, int) {}
void fake_destroy(unsigned) {}

// The fonts the data generator writes, read as the game reads them.
class GeneratedFonts : public ::testing::Test
{
  protected:
    static inline std::string home;
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("hud");
        // Lets load_font run without a GL context. The backend is global, so the teardown puts the
        // real one back.
        texture_backend = TextureBackend{fake_create, fake_update, fake_destroy};
    }
    static void TearDownTestSuite()
    {
        texture_backend = gl_texture_backend();
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        clear_messages();
    }
};

} // namespace

TEST_F(GeneratedFonts, EveryGlyphIsFoundWithAPlausibleAdvance)
{
    struct Case {
        const char *name;
        std::string glyphs;
    } cases[] = {
        {"@font.png", printable_glyphs()}, {"@numbers.png", number_glyphs}, {"@numbers-condensed.png", number_glyphs}};
    for (auto &c : cases) {
        Font font{};
        ASSERT_TRUE(load_font(c.name, c.glyphs.c_str(), &font)) << c.name;
        EXPECT_NE(font.texture, 0u);
        // Unsigned, because the code is used as an array index and a plain char above 127 could be
        // negative.
        for (unsigned char g : c.glyphs) {
            EXPECT_TRUE(font.glyphs[g].present) << c.name << " " << g;
            EXPECT_GT(font.glyphs[g].advance, 0.1f) << c.name << " " << g;
            EXPECT_LT(font.glyphs[g].advance, 1.2f) << c.name << " " << g;
        }
        EXPECT_FALSE(font.glyphs[' '].present);
        release_font(&font);
        // The fake destroy does nothing, so the zero comes from release_font itself.
        EXPECT_EQ(font.texture, 0u);
    }
    Font text{};
    ASSERT_TRUE(load_font("@font.png", printable_glyphs().c_str(), &text));
    // Glyphs in code order: a wide capital is wider than a narrow one.
    EXPECT_GT(text.glyphs['W'].advance, text.glyphs['I'].advance);
    EXPECT_GT(text.glyphs['m'].advance, text.glyphs['l'].advance);
    EXPECT_GT(text_width(text, "Trialto"), text_width(text, "Trial"));
    release_font(&text);
    EXPECT_STREQ(message_line(0), "");
}

TEST_F(GeneratedFonts, AMissingFontFileIsReported)
{
    Font font{};
    EXPECT_FALSE(load_font("@no-such-font.png", "A", &font));
    EXPECT_STREQ(message_line(0), "Can't open font '@no-such-font.png'");
    EXPECT_EQ(font.texture, 0u);
    // A picture that is not a font: the tachometer has no marker layout.
    EXPECT_FALSE(load_font("@tach.png", printable_glyphs().c_str(), &font));
    EXPECT_STREQ(message_line(0), "Can't read font '@tach.png'");
}
