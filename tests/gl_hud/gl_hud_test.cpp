// Under a display (Xvfb): text drawn into a small window and read back lands
// where it was measured, in the colours its escapes ask for; and the game's
// own font draws inside its measured box.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/screen.h"
#include "render/text.h"
#include "render/texture.h"
#include "support/game_data_home.h"

namespace
{

// 128 x 64 with a field of view of 90: X = 1.5, Y = 0.75. In a frame of four
// lines one line is 16 pixels.
constexpr int view_width = 128, view_height = 64;
constexpr float pixels_per_line = 16;

Window *window()
{
    static Window *w = [] {
        Window *opened = open_window("Trialto hud test", view_width, view_height, 24, 0, 16, 0, 0);
        if (opened) {
            init_gl_caps();
            init_screen_state(false);
        }
        return opened;
    }();
    return w;
}

struct Rgb {
    int r, g, b;
};

struct Frame {
    std::vector<uint8_t> rows; // bottom row first
    Rgb at(int x, int y_from_top) const
    {
        const uint8_t *p = &rows[((size_t)(view_height - 1 - y_from_top) * view_width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool lit(int x, int y) const
    {
        Rgb c = at(x, y);
        return c.r + c.g + c.b > 96;
    }
    // First and last lit column of a pixel row, -1 when none.
    std::pair<int, int> lit_span(int y) const
    {
        int first = -1, last = -1;
        for (int x = 0; x < view_width; x++)
            if (lit(x, y))
                last = x, first = first < 0 ? x : first;
        return {first, last};
    }
};

Frame read_frame()
{
    Frame f;
    f.rows.resize((size_t)view_width * view_height * 3);
    EXPECT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
    return f;
}

// "A" 20 texels wide and "B" 15 in a band of 30: advances 2/3 and 1/2. The
// glyphs are solid, so every pixel of their boxes lights up.
Image solid_font_picture()
{
    const int w = 64, h = 32;
    Image image;
    image.width = w, image.height = h, image.channels = 4;
    image.pixels.assign((size_t)w * h * 4, 255);
    auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t *p = &image.pixels[((size_t)y * w + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    for (int y = 0; y < h; y++)
        for (int x = 37; x < w; x++)
            set(x, y, 255, 255, 255, 0); // past the last cell: unused
    for (int y : {0, 31})
        for (int x = 0; x < w; x++)
            set(x, y, 255, 255, 255, 0);
    for (int x : {0, 21, 37})
        set(x, 0, 255, 0, 255, 255);
    set(0, 31, 255, 0, 255, 255);
    return image;
}

class TextOnScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!window())
            GTEST_SKIP() << "no display";
        Image image = solid_font_picture();
        ASSERT_TRUE(parse_font_image(&image, "AB", &fonts[font_text]));
        fonts[font_text].texture = upload_image(image.pixels.data(), image.width, image.height, 4, texture_no_mipmaps);
        ASSERT_NE(fonts[font_text].texture, 0u);
        select_font(font_text);
        int w, h;
        ASSERT_TRUE(begin_frame(window(), &w, &h));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        begin_overlay(view_width, view_height, 90);
        text_mode(4);
    }
    void TearDown() override
    {
        if (!window())
            return;
        end_overlay();
        swap_frame(window());
        release_font(&fonts[font_text]);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
};

} // namespace

TEST_F(TextOnScreen, GlyphsLightUpWhereTheTextWasMeasured)
{
    struct Case {
        const char *text;
        float x;       // lines from the left
        int line;      // text line from the top
        int placement; // 0 at x, 1 centred in the frame, 2 ending at x
    } cases[] = {
        {"A?B", 0.5f, 0, 0},
        {"BA", 0, 1, 1},
        {"AAB", 7.5f, 2, 2},
    };
    const float frame_width = 8;
    for (auto &c : cases) {
        float width = current_text_width(c.text);
        float left = c.placement == 0 ? c.x : c.placement == 1 ? (frame_width - width) / 2 : c.x - width;
        if (c.placement == 0)
            draw_text(c.x, (float)-c.line, {1, 1, 1, 1}, c.text);
        else if (c.placement == 1)
            draw_text_centred(0, frame_width, (float)-c.line, {1, 1, 1, 1}, c.text);
        else
            draw_text_right(c.x, (float)-c.line, {1, 1, 1, 1}, c.text);
        c.x = left;
    }
    Frame f = read_frame();
    for (auto &c : cases) {
        int middle = (int)(c.line * pixels_per_line + pixels_per_line / 2);
        auto [first, last] = f.lit_span(middle);
        float left = c.x * pixels_per_line, right = (c.x + current_text_width(c.text)) * pixels_per_line;
        EXPECT_NEAR(first, left, 1.01f) << c.text;
        EXPECT_NEAR(last + 1, right, 1.01f) << c.text;
    }
    // The missing "?" leaves a gap of 2/3 of a line after the "A".
    float gap_middle = (0.5f + 2.0f / 3 + 1.0f / 3) * pixels_per_line;
    EXPECT_FALSE(f.lit((int)gap_middle, 8));
    EXPECT_TRUE(f.lit((int)(gap_middle - 8), 8));
    // Glyphs fill their line and no more.
    EXPECT_TRUE(f.lit(12, 1));
    EXPECT_TRUE(f.lit(12, 14));
    EXPECT_FALSE(f.lit(12, 63));
}

TEST_F(TextOnScreen, EscapesColourTheFollowingGlyphs)
{
    draw_text(0, 0, {0.5f, 0.5f, 0.5f, 1}, "\x1b[1;31mA\x1b[0mB");
    draw_text(0, -2, {0.5f, 0.5f, 0.5f, 1}, "\x1b[32mA\x1b[1mB");
    Frame f = read_frame();
    auto near = [](Rgb c, Rgb want) {
        return std::abs(c.r - want.r) <= 3 && std::abs(c.g - want.g) <= 3 && std::abs(c.b - want.b) <= 3;
    };
    Rgb red = f.at(5, 8), grey = f.at(14, 8), green = f.at(5, 40), bright = f.at(14, 40);
    EXPECT_TRUE(near(red, {255, 0, 0})) << red.r << "," << red.g << "," << red.b;
    EXPECT_TRUE(near(grey, {128, 128, 128})) << grey.r << "," << grey.g << "," << grey.b;
    EXPECT_TRUE(near(green, {0, 191, 0})) << green.r << "," << green.g << "," << green.b;
    EXPECT_TRUE(near(bright, {0, 255, 0})) << bright.r << "," << bright.g << "," << bright.b;
}

TEST_F(TextOnScreen, ClippedTextStopsAtTheEdge)
{
    draw_text(0, 0, {1, 1, 1, 1}, "AAAAAA", 0, 1.5f);
    Frame f = read_frame();
    auto [first, last] = f.lit_span(8);
    EXPECT_EQ(first, 0);
    EXPECT_NEAR(last + 1, 1.5f * pixels_per_line, 1.01f);
}

TEST_F(TextOnScreen, ShadowFallsBelowAndRight)
{
    fill_rect({0.5f, 0.5f, 0.5f, 1}, 0, 0, 8, -4);
    draw_text_shadow(1, -1, {1, 1, 1, 1}, "\x1b[31mA");
    Frame f = read_frame();
    // The glyph covers columns 16..26 of rows 16..31; its shadow, one pixel
    // (1/16 line) lower and to the right, darkens the grey just past its
    // right and bottom edges and nowhere else.
    Rgb glyph = f.at(20, 20), below = f.at(20, 32), beside = f.at(27, 20), above = f.at(20, 15), left = f.at(15, 20);
    EXPECT_NEAR(glyph.r, 191, 3) << "red without the shadow's colour codes";
    EXPECT_EQ(glyph.g, 0);
    EXPECT_NEAR(below.r, 64, 3) << "black at half alpha over grey";
    EXPECT_NEAR(beside.g, 64, 3);
    EXPECT_NEAR(above.r, 128, 2);
    EXPECT_NEAR(left.b, 128, 2);
}

namespace
{

// The font the game loads, from the generated data.
class GameFontOnScreen : public ::testing::Test
{
  protected:
    static inline std::string home;
    static void SetUpTestSuite() { home = enter_game_data_home("gl_hud"); }
    static void TearDownTestSuite() { leave_game_data_home(home); }
};

} // namespace

TEST_F(GameFontOnScreen, TextStaysInsideItsMeasuredBox)
{
    if (!game_data_built())
        GTEST_SKIP() << "build the game_data target first";
    if (!window())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(load_font("@font.png", printable_glyphs().c_str(), &fonts[font_text]));
    select_font(font_text);
    int w, h;
    ASSERT_TRUE(begin_frame(window(), &w, &h));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin_overlay(view_width, view_height, 90);
    text_mode(4);
    const char *text = "L3 P12";
    draw_text(0.5f, -1, {1, 1, 1, 1}, text);
    float right = (0.5f + current_text_width(text)) * pixels_per_line;
    Frame f = read_frame();
    end_overlay();
    swap_frame(window());
    release_font(&fonts[font_text]);
    int lit = 0;
    for (int y = 0; y < view_height; y++)
        for (int x = 0; x < view_width; x++)
            if (f.lit(x, y)) {
                lit++;
                EXPECT_TRUE(y >= 16 && y < 32 && x >= 8 && x < right + 1) << x << "," << y;
            }
    EXPECT_GT(lit, 40) << "the glyphs drew";
    // Something on both sides of the wide space.
    EXPECT_GE(f.lit_span(24).second, (int)right - 12);
}
