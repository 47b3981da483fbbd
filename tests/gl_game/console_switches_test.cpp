// The console's display switches typed as a player types them: render
// statistics, suspension graphs, the terrain refresh and spying.
#include "core/console.h"
#include "core/settings.h"
#include "game_fixture.h"
#include "race/race.h"
#include "race/telemetry.h"
#include "render/hud_panels.h"
#include "render/terrain.h"
#include "session/session.h"
#include "track/terrain.h"

namespace
{
using namespace game_test;

// The counters are read straight from the global render_stats after real frames, so this needs a
// track that draws ground, models, textures and billboards in view.
TEST(ConsoleSwitches, RenderStatsCountAndReset)
{
    fs::path dir = case_dir("renderstats");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        d.key("esc");
        d.frames(4);
        // The planted value is far above what a frame of this track should count, so finding a
        // smaller maximum later shows that the switch cleared it.
        render_stats.max[stat_ground] = 1 << 30; // an old maximum
        d.console_line("/renderstats");
        d.key("esc");
        d.frames(3);
        EXPECT_EQ(app.flags.draw_render_stats, 1);
        EXPECT_LT(render_stats.max[stat_ground], 1 << 30) << "the maxima were reset";
        EXPECT_GT(render_stats.now[stat_ground], 0);
        EXPECT_GT(render_stats.now[stat_models], 0);
        EXPECT_GT(render_stats.now[stat_textures], 0);
        EXPECT_GT(render_stats.now[stat_billboards], 0);
        EXPECT_EQ(render_stats_lines().size(), 6u);
    });
    fs::remove_all(dir);
}

TEST(ConsoleSwitches, TogglegraphCapturesTheViewedSuspensionEveryTick)
{
    fs::path dir = case_dir("togglegraph");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        d.key("esc");
        d.frames(2);
        EXPECT_EQ(telemetry.count, 0);
        d.console_line("/togglegraph");
        d.key("esc");
        EXPECT_TRUE(console.suspension_graph);
        // The baseline is taken after the console closes, so ticks captured while typing do not
        // count; ten frames at four ticks each must then add exactly 40.
        int before = telemetry.count;
        d.frames(10); // four ticks a frame
        EXPECT_EQ(telemetry.count - before, 40);
        EXPECT_EQ(telemetry.slot, app.viewed_slot);
        d.console_line("/togglegraph");
        d.key("esc");
        // Switching off need not empty the capture, so the test compares with the count at this
        // point instead of with zero.
        int off = telemetry.count;
        d.frames(4);
        EXPECT_EQ(telemetry.count, off);
    });
    fs::remove_all(dir);
}

TEST(ConsoleSwitches, DecalSwitchRepaintsTheWholeGround)
{
    fs::path dir = case_dir("refresh");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        d.key("esc");
        d.frames(4);
        ASSERT_NE(terrain.render, nullptr);
        d.console_line("/toggledecals");
        d.key("esc");
        // The ground has one entry per tile, so a full repaint is the side squared. The painted
        // count is expected to fall again on the next frame, so it must be read before more frames
        // are run.
        int whole = terrain.tiles_per_side * terrain.tiles_per_side;
        EXPECT_GE(terrain.render->entries_painted, whole);
        d.frames(1);
        EXPECT_LT(terrain.render->entries_painted, whole) << "painted once, not every frame";
    });
    fs::remove_all(dir);
}

TEST(ConsoleSwitches, TogglespyLetsTheBracketsLeaveThePlayer)
{
    fs::path dir = case_dir("spy");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        // Slots after the first three are zero-initialised.
        int lineup[slot_count] = {lineup_human, lineup_robot, lineup_robot};
        std::copy(lineup, lineup + slot_count, app.lineup);
        // A failed ASSERT returns from the lambda only, so the directory removal after
        // run_game_case is still reached.
        ASSERT_TRUE(reset_race(app.lineup, false, false, 0, 1, 0));
        d.key("esc");
        d.frames(4);
        d.key("]");
        d.key("[");
        EXPECT_EQ(app.viewed_slot, race.local_slot);
        d.console_line("/togglespy");
        d.key("esc");
        EXPECT_EQ(settings.spy, 1);
        // The running order is not fixed, so the key depends on it: a leading player has riders
        // only behind, and "]" is pressed; from second or third place "[" has someone ahead to
        // move to.
        d.key(race.standings[0].slot == race.local_slot ? "]" : "[");
        EXPECT_NE(app.viewed_slot, race.local_slot);
    });
    fs::remove_all(dir);
}
} // namespace
