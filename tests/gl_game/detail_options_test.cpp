// The detail options of the command line are what the renderer works with.
#include "game_fixture.h"
#include "render/terrain.h"
#include "render/texture_internal.h"
#include "track/terrain.h"

namespace
{
using namespace game_test;

// Starts the game with different sources of detail values and checks the numbers the renderer ends
// up with. The first case passes them as command line options, the second leaves them to the
// config file, where two settings are converted before use.
TEST(DetailOptions, TheRendererReadsTheDerivedParameters)
{
    fs::path dir = case_dir("detail");
    run_game_case(dir,
                  {"--track", "zaroviruru", "--detail", "0.01", "--texture-detail", "3", "--ground-texture-detail", "2",
                   "--lod-scale", "4", "--lod-bias", "7"},
                  [](Driver &d) {
                      d.frames(2);
                      ASSERT_NE(terrain.render, nullptr);
                      EXPECT_FLOAT_EQ(terrain.render->threshold, 0.01f);
                      EXPECT_EQ(terrain.render->ring_first, 2);
                      EXPECT_EQ(texture_reduction_count(), 3);
                      EXPECT_DOUBLE_EQ(app.engine.lod_scale, 4);
                      EXPECT_DOUBLE_EQ(app.engine.lod_bias, 7);
                  });
    fs::remove_all(dir);
}

TEST(DetailOptions, WithoutOptionsTheSettingsGiveThem)
{
    fs::path dir = case_dir("detail_settings");
    run_game_case(
        dir, {"--track", "zaroviruru"},
        [](Driver &d) {
            d.frames(2);
            ASSERT_NE(terrain.render, nullptr);
            EXPECT_FLOAT_EQ(terrain.render->threshold, 0.125f / 50);
            EXPECT_EQ(terrain.render->ring_first, 10 - 6);
        },
        [](const fs::path &home) {
            // Opening without append replaces the config already written by run_game_case, hence
            // video_mode is given again. The renderer should then hold 0.125 / 50 = 0.0025 as
            // threshold and 10 - 6 = 4 as first ring.
            std::ofstream(home / "config") << "video_mode=Windowed\nground_detail=50\nground_texture_detail=6\n";
        });
    fs::remove_all(dir);
}
} // namespace
