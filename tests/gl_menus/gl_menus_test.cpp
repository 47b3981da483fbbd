// Under a display (Xvfb): the main menu drawn with the game's font into a
// small window lights its items inside the rectangles it stores for the
// pointer, the selected item in the highlight colour and the others white,
// over a darkened backdrop. With TRIALTO_MENU_PNG set, the frame is also
// written there as a picture to look at.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/menu.h"
#include "core/settings.h"
#include "formats/image.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/menu_draw.h"
#include "render/screen.h"
#include "render/text.h"
#include "support/game_data_home.h"
#include "ui/menu_pages.h"

namespace
{

constexpr int view_width = 480, view_height = 360;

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
};

// Lit pixels inside a rectangle: white ones and yellow (highlighted) ones.
struct Count {
    int white = 0, yellow = 0;
};
Count count_lit(const Frame &f, const MenuRect &r)
{
    Count c;
    for (int y = std::max(0, (int)r.y0); y < std::min(view_height, (int)r.y1); y++) {
        for (int x = std::max(0, (int)r.x0); x < std::min(view_width, (int)r.x1); x++) {
            Rgb p = f.at(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200)
                c.white++;
            else if (p.r > 200 && p.g > 150 && p.b < 100)
                c.yellow++;
        }
    }
    return c;
}

class MainMenuOnScreen : public ::testing::Test
{
  protected:
    static inline std::string home;
    static inline Window *window = nullptr;
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("gl_menus");
        window = open_window("Trialto menu test", view_width, view_height, 24, 0, 16, 0, 0);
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
};

} // namespace

TEST_F(MainMenuOnScreen, ItemsLightUpWhereThePointerFindsThem)
{
    if (!game_data_built())
        GTEST_SKIP() << "build the game_data target first";
    if (!window)
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(load_font("@font.png", printable_glyphs().c_str(), &fonts[font_text]));
    app = App{};
    app.game_clock = 20; // the notice under the menu has faded
    menu = Menu{};
    open_menu_page(menu_main);
    int w, h;
    ASSERT_TRUE(begin_frame(window, &w, &h));
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sync_menu_page();
    draw_menu(view_width, view_height);
    Frame f;
    f.rows.resize((size_t)view_width * view_height * 3);
    ASSERT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
    swap_frame(window);
    release_font(&fonts[font_text]);
    if (const char *png = getenv("TRIALTO_MENU_PNG"))
        write_png_rgb(png, view_width, view_height, f.rows.data());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    const auto &items = menu.page.items;
    ASSERT_EQ(items.size(), 9u);
    Count selected = count_lit(f, items[0].rect); // "New Race"
    EXPECT_GT(selected.yellow, 20);
    EXPECT_EQ(selected.white, 0);
    for (size_t i = 1; i < items.size(); i++) {
        Count c = count_lit(f, items[i].rect);
        EXPECT_GT(c.white, 20) << items[i].label;
        EXPECT_EQ(c.yellow, 0) << items[i].label;
    }
    // The backdrop darkens the grey frame beside the items.
    Rgb side = f.at(2, view_height / 2);
    EXPECT_LT(side.r, 100);
    // The pointer over "Quit" selects it.
    const MenuRect &quit = items.back().rect;
    menu_pointer((quit.x0 + quit.x1) / 2, (quit.y0 + quit.y1) / 2);
    EXPECT_EQ(menu.selected, 8);
}
