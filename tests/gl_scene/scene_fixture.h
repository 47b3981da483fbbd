// The default track loaded through the game's own loaders with the renderer
// set up first and a race reset on it; frames drawn by the scene code and
// read back. Shared by the scene tests of this folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/bike_files.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/texture.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "support/game_data_window.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/statue.h"
#include "track/terrain.h"
#include "track/track_load.h"

// A test draws the scene into a small window and gets the pixels back as a Frame to check. The
// suite opens the window, loads the track and resets the race once, and its tests share that
// state, so a test that changes it must put it back. SetUp decides from what the suite managed to
// set up whether a test runs, is skipped or fails. Both draw and draw_and_swap go through
// draw_view, which reads the frame back before a swap can discard it.
inline constexpr int view_width = 256, view_height = 144;
inline const ChaseCamera camera = {{0, 2.52f, 0.52f}, 10, 5, false};

struct Rgb {
    int r, g, b;
};

struct Frame {
    std::vector<uint8_t> rows; // bottom row first
    Rgb at(int x, int y_from_top) const
    {
        // The top row is stored last: y 0 at x 0 gives row 143, so byte 143 * 256 * 3 = 109824.
        const uint8_t *p = &rows[((size_t)(view_height - 1 - y_from_top) * view_width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The first statue of the loaded track whose model's name holds `part`; -1 none.
inline int statue_named(const char *part)
{
    for (int i = 0; i < statues.count; i++)
        if (statues.items[i].model_name && std::string(statues.items[i].model_name).find(part) != std::string::npos)
            return i;
    return -1;
}

inline bool near_colour(Rgb a, Rgb b, int tolerance)
{
    // The limit is inclusive and per channel: with tolerance 10, reds of 100 and 110 match but 100
    // and 111 do not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class SceneOnGameData : public ::testing::Test
{
  protected:
    static inline std::string home;
    static inline Window *window = nullptr;
    static inline bool raced = false;

    // The game's order: renderer, then the bike files, then the race reset
    // that loads the ground and builds the bikes.
    static void SetUpTestSuite()
    {
        home = point_roots_at_game_data("gl_scene");
        // Returning here leaves window null, which SetUp turns into a skip.
        if (!game_data_built())
            return;
        window = open_game_data_window("Trialto scene test", view_width, view_height);
        if (!window)
            return;
        install_bike_files();
        file_list();
        create_physics_world();
        int lineup[slot_count] = {lineup_human, lineup_robot, lineup_robot};
        // Each step runs only if the one before it succeeded, and SetUp fails the test if any did
        // not.
        raced = scan_tracks() > 0 && select_track("zaroviruru") && reset_race(lineup, false, false, 0, 1000, 0);
    }

    static void TearDownTestSuite()
    {
        if (window) {
            // Bikes go before the physics world that holds their bodies, and GL objects before the
            // window that owns their context.
            destroy_race_bikes();
            release_track_for_game();
            destroy_physics_world();
            delete_textures(true);
            delete_models(true);
            delete_programs();
            close_window(window);
            window = nullptr;
        }
        free_index();
        reset_data_roots();
        unsetenv("QZ_HOME");
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(home, ignored);
    }

    void SetUp() override
    {
        // Checked before the window, which is also null without the data and would be misreported
        // as a missing display.
        if (!std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            GTEST_SKIP() << "build the game_data target first";
        if (!window)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(raced);
        // glGetError hands back one flag per call, so loop until stale errors are gone and cannot
        // fail the check in draw_view.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    SceneView chase_view_of_player(Bike **bikes, int bike_count)
    {
        SceneView view{};
        view.fov = 110;
        view.width = view_width, view.height = view_height;
        // Only the pointer is kept, so the caller's array must outlive the view.
        view.bikes = bikes, view.bike_count = bike_count;
        chase_view(&view, slot_bike(race.local_slot), camera);
        return view;
    }

    // One frame from the chase camera, read back before any swap.
    Frame draw(bool with_bikes)
    {
        Bike *bikes[slot_count];
        for (int i = 0; i < slot_count; i++)
            bikes[i] = race.slots[i].bike;
        // A count of 0 hides the bikes while the camera still follows the local one.
        return draw_view(chase_view_of_player(bikes, with_bikes ? slot_count : 0));
    }

    Frame draw_and_swap(const SceneView &view)
    {
        Frame f = draw_view(view);
        swap_frame(window);
        return f;
    }

    Frame draw_view(const SceneView &view)
    {
        int w = 0, h = 0;
        // EXPECT is used because ASSERT cannot return from a function that yields a Frame.
        EXPECT_TRUE(begin_frame(window, &w, &h));
        EXPECT_EQ(w, view_width);
        EXPECT_EQ(h, view_height);
        draw_scene(view);
        Frame f;
        f.rows.resize((size_t)view_width * view_height * 3);
        EXPECT_TRUE(read_screen_rgb(view_width, view_height, f.rows.data()));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return f;
    }
};
