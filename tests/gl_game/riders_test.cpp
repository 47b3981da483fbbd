// The riders on the grid: the player's bike in his chosen graphics, rebuilt
// at once when he changes it, and robots with the roster's numbers and looks.
#include <cstring>
#include <set>
#include <string>

#include "core/menu.h"
#include "core/settings.h"
#include "game_fixture.h"
#include "race/race.h"
#include "render/texture.h"
#include "session/session.h"
#include "sim/bike.h"
#include "ui/menu_pages.h"

namespace
{
using namespace game_test;

std::string texture_of(const Bike *bike, int which)
{
    const char *name = texture_name(bike->resources.textures[which]);
    return name ? name : "";
}

TEST(Riders, ThePlayersBikeWearsHisGraphicsAndIsRebuiltWhenTheyChange)
{
    fs::path dir = case_dir("player_bike");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        set_text(settings.setup.wheel_texture, "@wheels-gold.png");
        set_text(settings.setup.number, "7");
        int lineup[slot_count] = {lineup_human};
        ASSERT_TRUE(reset_race(lineup, false, false, 0, 1, 0));
        d.key("esc");
        d.frames(4);
        Bike *bike = slot_bike(race.local_slot);
        EXPECT_EQ(texture_of(bike, 3), "@wheels-gold.png");
        EXPECT_STREQ(bike->resources.number, "7");

        // What Bike Setup does when the number or the graphics change.
        set_text(settings.setup.number, "42");
        set_text(settings.setup.wheel_texture, "@wheels-alt1.png");
        local_rider_changed();
        d.frames(1);
        bike = slot_bike(race.local_slot);
        EXPECT_STREQ(bike->resources.number, "42");
        EXPECT_EQ(texture_of(bike, 3), "@wheels-alt1.png");
        EXPECT_EQ(app.viewed_slot, race.local_slot);
        d.frames(8); // rides on
    });
    fs::remove_all(dir);
}

TEST(Riders, RobotsWearTheRostersNumbersAndLooksNeverThePlayersNumber)
{
    fs::path dir = case_dir("robots");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        std::set<std::string> numbers, looks;
        // Each reset shuffles the roster again; over a few, the player's
        // number comes round to a robot's turn unless it is kept out.
        set_text(settings.setup.number, "21");
        for (int round = 0; round < 4; round++) {
            int lineup[slot_count] = {lineup_human};
            for (int i = 1; i < 40; i++)
                lineup[i] = lineup_robot;
            ASSERT_TRUE(reset_race(lineup, false, false, 0, 1, 0));
            std::set<std::string> this_race;
            for (int i = 1; i < 40; i++) {
                Bike *b = slot_bike(i);
                ASSERT_NE(b, nullptr);
                int n = atoi(b->resources.number);
                EXPECT_GE(n, 20);
                EXPECT_LE(n, 99);
                EXPECT_STRNE(b->resources.number, "21");
                EXPECT_TRUE(this_race.insert(b->resources.number).second) << "two robots wear " << n;
                looks.insert(texture_of(b, 0) + texture_of(b, 1) + texture_of(b, 2) + texture_of(b, 3));
            }
        }
        d.frames(2);
        EXPECT_GE(looks.size(), 10u) << "the grid is not forty identical riders";
    });
    fs::remove_all(dir);
}
} // namespace
