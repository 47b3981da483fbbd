// Under a display (Xvfb): the editor view of the default track drawn by the
// game's own drawing, read back and checked: the ground seen from above on
// the map, the tool panel on the left with its status lines, the message in
// its colour, and the map following the zoom.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "editor/editor.h"
#include "editor/editor_draw.h"
#include "editor/editor_game.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/gl_caps.h"
#include "render/hud.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/texture.h"
#include "session/session.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "support/game_data_window.h"
#include "track/catalogue.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
constexpr int width = 640, height = 480;

struct Frame {
    std::vector<uint8_t> rows; // bottom row first
    const uint8_t *at(int x, int y_from_top) const
    {
        return &rows[((size_t)(height - 1 - y_from_top) * width + x) * 3];
    }
    // Pixels in the rectangle whose colour passes the test.
    template <class Test> int count(int x0, int y0, int x1, int y1, Test test) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += test(at(x, y));
        return n;
    }
};

class EditorView : public ::testing::Test
{
  protected:
    static inline std::string home;
    static inline Window *window = nullptr;
    static inline bool loaded = false;

    static void SetUpTestSuite()
    {
        home = point_roots_at_game_data("gl_editor");
        if (!game_data_built())
            return;
        window = open_game_data_window("Trialto editor test", width, height);
        if (!window)
            return;
        file_list();
        load_hud();
        create_physics_world();
        app.flags.editor = true;
        install_editor(window);
        int lineup[slot_count] = {lineup_robot};
        loaded = scan_tracks() > 0 && select_track("zaroviruru") && reset_race(lineup, false, false, 0, 1000, 0);
    }

    static void TearDownTestSuite()
    {
        if (window) {
            destroy_race_bikes();
            release_track_for_game();
            destroy_physics_world();
            close_editor_input();
            delete_textures(true);
            delete_models(true);
            delete_programs();
            close_window(window);
            window = nullptr;
        }
        app.flags.editor = false;
        free_index();
        reset_data_roots();
        unsetenv("QZ_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            GTEST_SKIP() << "build the game_data target first";
        if (!window)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(editor.active);
        editor_set_mouse(width * 0.7f, height * 0.5f);
    }

    Frame draw()
    {
        int w = 0, h = 0;
        EXPECT_TRUE(begin_frame(window, &w, &h));
        editor_draw(w, h);
        Frame f;
        f.rows.resize((size_t)width * height * 3);
        EXPECT_TRUE(read_screen_rgb(width, height, f.rows.data()));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        swap_frame(window);
        return f;
    }
};

bool bright(const uint8_t *p)
{
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}
bool reddish(const uint8_t *p)
{
    return p[0] > 180 && p[1] < 120 && p[2] < 120;
}
bool clear_colour(const uint8_t *p)
{
    return std::abs(p[0] - 26) < 4 && std::abs(p[1] - 26) < 4 && std::abs(p[2] - 31) < 4;
}

TEST_F(EditorView, DrawsTheGroundFromAboveWithThePanel)
{
    set_widget_value(w_zoom, 1);
    editor.message = "Saved!";
    Frame f = draw();
    // The map right of the panel shows ground, not the clear colour.
    int map = (width - panel_width) * height;
    int ground = map - f.count(panel_width, 0, width, height, clear_colour);
    EXPECT_GT(ground, map * 9 / 10);
    // The panel's tool buttons are text in white.
    EXPECT_GT(f.count(0, 0, panel_width, 16 * panel_row_height, bright), 200);
    // The message row at the bottom of the panel: white for "Saved!"...
    int rows = widget_row(w_radius) + 1;
    int message_y = (int)((rows + 0.5f + 3) * panel_row_height);
    EXPECT_GT(f.count(0, message_y, panel_width, message_y + panel_row_height, bright), 10);
    EXPECT_EQ(f.count(0, message_y, panel_width, message_y + panel_row_height, reddish), 0);
    // ...and red for the reminder that the ground has changed.
    editor.message = "Update needed!";
    Frame g = draw();
    EXPECT_GT(g.count(0, message_y, panel_width, message_y + panel_row_height, reddish), 10);
}

TEST_F(EditorView, ZoomShowsLessOfTheField)
{
    set_widget_value(w_zoom, 0);
    Frame whole = draw();
    set_widget_value(w_zoom, 4);
    Frame near = draw();
    int differ = 0;
    for (size_t i = 0; i < whole.rows.size(); i += 3)
        differ += whole.rows[i] != near.rows[i];
    EXPECT_GT(differ, width * height / 4);
    // Zoomed out to the minimum, the field is smaller than the window's
    // height and the level ground beyond its edge shows around it.
    set_widget_value(w_zoom, -1);
    Frame far = draw();
    EXPECT_NE(far.rows, whole.rows);
}
} // namespace
