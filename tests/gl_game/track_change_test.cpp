// A race reset on another track lets the old track's textures and models go,
// keeps what the new race uses, and puts the free camera over the viewed bike.
#include <cmath>

#include "game_fixture.h"
#include "race/race.h"
#include "render/texture.h"
#include "session/session.h"
#include "sim/bike.h"
#include "track/camera.h"
#include "track/catalogue.h"
#include "track/terrain.h"

namespace
{
using namespace game_test;

TEST(TrackChange, OldTexturesGoAndTheNewRaceKeepsItsOwn)
{
    fs::path dir = case_dir("track_change");
    run_game_case(dir, {"--track", "zaroviruru"}, [](Driver &d) {
        d.key("esc");
        d.frames(4);
        ASSERT_GT(terrain.surface_count, 0);
        unsigned old_ground = terrain.surfaces[0].texture;
        ASSERT_NE(texture_name(old_ground), nullptr);
        int generation = texture_state.generation;

        ASSERT_TRUE(select_track("tarvisko"));
        int lineup[slot_count] = {lineup_human, lineup_robot};
        ASSERT_TRUE(reset_race(lineup, false, false, 0, 1, 0));
        d.frames(4);
        EXPECT_EQ(texture_state.generation, generation + 1);
        EXPECT_EQ(texture_name(old_ground), nullptr) << "the old ground's texture is released";
        for (int slot : {0, 1}) {
            Bike *bike = slot_bike(slot);
            ASSERT_NE(bike, nullptr);
            for (unsigned t : bike->resources.textures) {
                if (t) {
                    EXPECT_NE(texture_name(t), nullptr) << "slot " << slot << ": a bike texture was let go";
                }
            }
        }
        ASSERT_GT(terrain.surface_count, 0);
        EXPECT_NE(texture_name(terrain.surfaces[0].texture), nullptr);

        Bike *viewed = slot_bike(app.viewed_slot);
        const dReal *p = dBodyGetPosition(viewed->bodies[body_frame]);
        EXPECT_NEAR(free_camera.position[0], p[0], 1e-3);
        EXPECT_NEAR(free_camera.position[2], p[2], 1e-3);
        EXPECT_NEAR(free_camera.position[1], p[1] + 5, 0.5); // placed at the reset; the bike settles a little
    });
    EXPECT_NE(read_file(home_of(dir) / "lastlog.txt").find("MB texture memory used"), std::string::npos);
    fs::remove_all(dir);
}
} // namespace
