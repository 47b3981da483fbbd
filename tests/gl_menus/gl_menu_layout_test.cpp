// Under a display (Xvfb): every menu page laid out with the game's font at
// the smallest window and at wide ones keeps each text box apart from the
// others and inside the window, and spaces between words stay narrow.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/menu.h"
#include "core/settings.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/menu_draw.h"
#include "render/screen.h"
#include "render/text.h"
#include "support/game_data_home.h"
#include "ui/main_loop.h"
#include "ui/menu_pages.h"

namespace
{

// The window and data home are static, opened once for the suite and shared by its tests, while
// the font is loaded and released around each test.
class MenuLayout : public ::testing::Test
{
  protected:
    static inline std::string home;
    static inline Window *window = nullptr;
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("gl_menu_layout");
        window = open_window("Trialto menu layout test", 640, 480, 24, 0, 16, 0, 0);
        if (window) {
            init_gl_caps();
            init_screen_state(false);
        }
    }
    static void TearDownTestSuite()
    {
        if (window)
            close_window(window);
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        // A skip here returns from SetUp and keeps the test body from running, so the tests can
        // rely on the data, the window and the font.
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        if (!window)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(load_font("@font.png", printable_glyphs().c_str(), &fonts[font_text]));
    }
    // GoogleTest calls this even after SetUp skipped or failed, so the release also runs when no
    // font was loaded.
    void TearDown() override { release_font(&fonts[font_text]); }
};

bool apart(const MenuTextBox &a, const MenuTextBox &b)
{
    constexpr float slack = 0.5f; // pixels
    // Boxes are apart once a gap separates them on either axis, in either order. With a.x1 at
    // 100.4 and b.x0 at 100 the test 100.4 <= 100.5 passes; at 100.6 another side has to separate
    // them.
    return a.x1 <= b.x0 + slack || b.x1 <= a.x0 + slack || a.y1 <= b.y0 + slack || b.y1 <= a.y0 + slack;
}

} // namespace

TEST_F(MenuLayout, NoTextOverlapsOrLeavesTheWindowOnAnyPage)
{
    const int pages[] = {menu_main,       menu_new_race,   menu_playback,          menu_series,
                         menu_time_trial, menu_bike_setup, menu_suspension,        menu_stability,
                         menu_controls,   menu_graphics,   menu_advanced_graphics, menu_multiplayer,
                         menu_quit};
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {800, 600}, {1280, 1024}, {1280, 720}, {1920, 1080}};
    for (auto size : sizes) {
        for (int page : pages) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " page " +
                         std::to_string(page));
            // The globals outlive each pass, so they are reset before the page opens; otherwise
            // one page's state could leak into the next.
            settings = Settings{};
            app = App{};
            app.game_clock = 0; // the notice on the main page fully shown
            menu = Menu{};
            reset_bindings();
            open_menu_page(page);
            int w, h;
            ASSERT_TRUE(begin_frame(window, &w, &h));
            sync_menu_page();
            // The window stays 640 by 480 throughout; the layout size comes from these arguments,
            // and the bounds below compare with the same numbers.
            draw_menu(size.width, size.height);
            swap_frame(window);
            // With no boxes the loops below would pass without checking anything.
            ASSERT_GT(menu_text_boxes.size(), 1u);
            for (size_t i = 0; i < menu_text_boxes.size(); i++) {
                const MenuTextBox &a = menu_text_boxes[i];
                EXPECT_GE(a.x0, 0) << a.text;
                EXPECT_GE(a.y0, 0) << a.text;
                EXPECT_LE(a.x1, size.width) << a.text;
                EXPECT_LE(a.y1, size.height) << a.text;
                // Starting at i + 1 compares each pair once and no box with itself, which is
                // enough because apart() is symmetric.
                for (size_t j = i + 1; j < menu_text_boxes.size(); j++)
                    EXPECT_TRUE(apart(a, menu_text_boxes[j]))
                        << '"' << a.text << "\" and \"" << menu_text_boxes[j].text << '"';
            }
        }
    }
}

TEST_F(MenuLayout, WordGapsAreNarrowerThanLetters)
{
    select_font(font_text);
    const Font &f = fonts[font_text];
    float space = space_advance(f);
    EXPECT_LT(space, glyph_advance(f, 'n'));
    EXPECT_GT(space, 0.1f);
    // A phrase must measure as its words plus one space; the tolerance only absorbs float
    // rounding.
    EXPECT_NEAR(current_text_width("New Race"), current_text_width("New") + space + current_text_width("Race"), 1e-4f);
}
