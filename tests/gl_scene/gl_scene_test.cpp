// Under a display (Xvfb): the default track loaded through the game's own
// loaders with the renderer set up first, a race reset on it, and frames drawn
// by the scene code from the chase camera, read back and checked: sky above,
// textured ground below, the bikes in the middle. The chase camera's placement
// is checked on the same race.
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
#include "sim/bike.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/statue.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{

constexpr int view_width = 256, view_height = 144;
const ChaseCamera camera = {{0, 2.52f, 0.52f}, 10, 5, false};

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

bool near_colour(Rgb a, Rgb b, int tolerance)
{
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
        char pattern[] = "/tmp/trialto_gl_scene_XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("HOLM_LOGFILE", (home + "/log.txt").c_str(), 1);
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        reset_data_roots();
        if (!std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            return;
        window = open_window("Trialto scene test", view_width, view_height, 24, 0, 24, 0, 0);
        if (!window)
            return;
        init_gl_caps();
        init_screen_state(false);
        init_terrain_renderer();
        init_scene_renderer();
        install_bike_files();
        file_list();
        create_physics_world();
        int lineup[slot_count] = {lineup_human, lineup_robot, lineup_robot};
        raced = scan_tracks() > 0 && select_track("zaroviruru") && reset_race(lineup, false, false, 0, 1000, 0);
    }

    static void TearDownTestSuite()
    {
        if (window) {
            destroy_race_bikes();
            unload_race_track();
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
        std::filesystem::remove_all(home, ignored);
    }

    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            GTEST_SKIP() << "build the game_data target first";
        if (!window)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(raced);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    SceneView chase_view_of_player(Bike **bikes, int bike_count)
    {
        SceneView view{};
        view.fov = 110;
        view.width = view_width, view.height = view_height;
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
        return draw_view(chase_view_of_player(bikes, with_bikes ? slot_count : 0));
    }

    Frame draw_view(const SceneView &view)
    {
        int w = 0, h = 0;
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

TEST_F(SceneOnGameData, ResetPreparesGroundAndBikesForDrawing)
{
    ASSERT_NE(terrain.render, nullptr);
    EXPECT_NE(terrain.render->blocks, nullptr);
    for (int slot = 0; slot < 3; slot++) {
        const BikeResources &r = race.slots[slot].bike->resources;
        EXPECT_NE(r.models[bike_model_frame], nullptr) << slot;
        EXPECT_NE(r.models[bike_model_rear_wheel], nullptr) << slot;
        EXPECT_NE(r.models[bike_model_body], nullptr) << slot;
        EXPECT_NE(r.textures[bike_texture_bike], 0u) << slot;
        EXPECT_NE(r.textures[bike_texture_rider], 0u) << slot;
    }
}

TEST_F(SceneOnGameData, SkyAboveTexturedGroundBelow)
{
    Frame f = draw(true);
    EXPECT_GT(terrain.render->polygons, 0);
    const Rgb clear = {(int)(clear_colour[0] * 255 + 0.5f), (int)(clear_colour[1] * 255 + 0.5f),
                       (int)(clear_colour[2] * 255 + 0.5f)};
    // The top rows: the sky's pictures, blue with white clouds, nowhere the
    // clear colour.
    int bluish = 0, blue = 0, cleared = 0, top = view_height / 10;
    for (int y = 0; y < top; y++)
        for (int x = 0; x < view_width; x++) {
            Rgb c = f.at(x, y);
            bluish += c.b >= c.r;
            blue += c.b > c.r + 40;
            cleared += near_colour(c, clear, 2);
        }
    EXPECT_GT(bluish, top * view_width * 95 / 100);
    EXPECT_GT(blue, top * view_width / 3);
    EXPECT_LT(cleared, top * view_width / 100);

    // The bottom half beside the bikes: ground, so not blue, and painted from
    // the surface pictures and the shading, so many different texels.
    std::set<int> colours;
    int ground_like = 0, samples = 0;
    for (int y = view_height / 2; y < view_height; y++)
        for (int x = 0; x < view_width; x++) {
            if (x > view_width / 8 && x < view_width * 7 / 8)
                continue;
            Rgb c = f.at(x, y);
            ground_like += c.b <= c.r;
            colours.insert(c.r << 16 | c.g << 8 | c.b);
            samples++;
        }
    EXPECT_GT(ground_like, samples * 9 / 10);
    EXPECT_GT(colours.size(), 100u);
}

TEST_F(SceneOnGameData, BikesCoverTheMiddleOfThePicture)
{
    Frame without = draw(false);
    Frame with = draw(true);
    int changed_middle = 0, changed_top = 0;
    for (int y = 0; y < view_height; y++)
        for (int x = 0; x < view_width; x++) {
            bool changed = !near_colour(with.at(x, y), without.at(x, y), 8);
            bool middle =
                std::abs(x - view_width / 2) < view_width / 8 && std::abs(y - view_height * 3 / 5) < view_height / 5;
            changed_middle += changed && middle;
            changed_top += changed && y < view_height / 10;
        }
    // The player's bike and rider fill a good part of the middle; the sky stays.
    EXPECT_GT(changed_middle, (view_width / 4) * (view_height * 2 / 5) / 4);
    EXPECT_EQ(changed_top, 0);
}

// The camera stands behind the bike along its heading, at the set distance,
// at least 5 above the ground; from 30 ft/s on it follows the velocity.
TEST_F(SceneOnGameData, ChaseCameraStandsBehindAlongTheHeading)
{
    Bike *bike = slot_bike(race.local_slot);
    dBodyID frame = bike->bodies[body_frame];
    GridPlace place = grid_position(race.local_slot, terrain.world_size);
    const float facing[2] = {-std::sin(place.heading), -std::cos(place.heading)};
    const float sideways[2] = {facing[1], -facing[0]};
    struct Case {
        const char *name;
        float velocity[2]; // horizontal, in units of the facing and sideways directions
        bool rigid;
        float expected[2];
    } cases[] = {
        {"standing", {0, 0}, false, {1, 0}},
        {"slow sideways drift", {0, 10}, false, {1, 0}},
        {"fast sideways", {0, 40}, false, {0, 1}},
        {"fast sideways, rigid", {0, 40}, true, {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float vx = c.velocity[0] * facing[0] + c.velocity[1] * sideways[0];
        float vz = c.velocity[0] * facing[1] + c.velocity[1] * sideways[1];
        dBodySetLinearVel(frame, vx, 0, vz);
        ChaseCamera cam = camera;
        cam.rigid = c.rigid;
        SceneView view{};
        chase_view(&view, bike, cam);
        const dReal *p = dBodyGetPosition(frame);
        float hx = c.expected[0] * facing[0] + c.expected[1] * sideways[0];
        float hz = c.expected[0] * facing[1] + c.expected[1] * sideways[1];
        // The frame stands nearly level on the grid: the centre point is above its body.
        float back_x = (float)p[0] - view.eye[0], back_z = (float)p[2] - view.eye[2];
        EXPECT_NEAR(back_x * hx + back_z * hz, 10, 0.6f);
        EXPECT_NEAR(back_x * -hz + back_z * hx, 0, 0.6f);
        EXPECT_GE(view.eye[1], terrain_height(terrain, view.eye[0], view.eye[2]) + 5 - 1e-3f);
        // Looking forward and down at the bike.
        EXPECT_GT(-(view.rotation[0][2] * hx + view.rotation[2][2] * hz), 0.8f);
        EXPECT_GT(view.rotation[1][2], 0); // the backward axis points up: the view looks down
    }
    dBodySetLinearVel(frame, 0, 0, 0);
}

// The first start gate's barrier seen from behind the grid: it covers the
// ground where it stands, and it looks different raised and fallen.
TEST_F(SceneOnGameData, StartGateBarrierStandsAtTheGate)
{
    ASSERT_GT(track_gates.start_count, 0);
    const StartGate &gate = track_gates.start[0];
    ASSERT_GE(gate.object, 0);
    const Statue &barrier = statues.items[gate.object];
    const float *p = barrier.position;
    // Behind the riders' line, looking forward and down at the barrier.
    float back[2] = {std::sin(gate.heading), std::cos(gate.heading)};
    float eye[3] = {p[0] + back[0] * 9, p[1] + 4, p[2] + back[1] * 9};
    float target[3] = {p[0], p[1] + 0.5f, p[2]};
    SceneView view{};
    view.fov = 70;
    view.width = view_width, view.height = view_height;
    look_at(&view, eye, target);

    update_start_gates(race.start_tick - 1, race.start_tick); // raised
    Frame raised = draw_view(view);
    int count = statues.count;
    statues.count = 0;
    Frame bare = draw_view(view);
    statues.count = count;
    for (int t = race.start_tick + 1; t < race.start_tick + 64; t++)
        update_start_gates(t, race.start_tick);
    EXPECT_EQ(gate.drop, 0);
    Frame fallen = draw_view(view);
    update_start_gates(race.start_tick - 1, race.start_tick);

    auto changed = [](const Frame &a, const Frame &b, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += !near_colour(a.at(x, y), b.at(x, y), 12);
        return n;
    };
    // The barrier stands in the middle of the picture, across it.
    int w = view_width, h = view_height;
    int middle = changed(raised, bare, w / 4, w * 3 / 4, h / 4, h * 3 / 4);
    EXPECT_GT(middle, (w / 2) * (h / 2) / 10);
    EXPECT_GT(changed(raised, fallen, 0, w, 0, h), w * h / 100) << "the barrier moves as it drops";
}

} // namespace
