// The generated game data read back through the game's own loaders: both
// tracks (ground, surfaces, gates, scenery), every model, shape and texture
// the bike catalogue names, the fonts and display pictures. Also: the builder
// is deterministic and refuses an inconsistent course.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "formats/image.h"
#include "formats/shape.h"
#include "render/model.h"
#include "sim/bike_catalogue.h"
#include "support/game_data_home.h"
#include "tools/mkdata/build.h"
#include "tools/mkdata/course.h"
#include "tools/mkdata/track_ground.h"
#include "track/billboard.h"
#include "track/camera.h"
#include "track/flagger.h"
#include "track/gates.h"
#include "track/ground.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{

const char *const track_dirs[] = {"zaroviruru", "tarvisko"};

// The generated data as the game sees it: root 1 is the build tree, the home
// root an empty temporary directory.
class GameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { home = enter_game_data_home("gamedata"); }
    static void TearDownTestSuite() { leave_game_data_home(home); }
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            << "build the game_data target first";
        clear_messages();
    }
    // Every message the loaders showed since the test began.
    static std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (int i = 0; i < message_ring_size; i++) {
            const char *line = message_line(i);
            if (!line || !*line)
                break;
            out.push_back(line);
        }
        return out;
    }
    // Log lines that speak of a problem.
    static std::vector<std::string> log_complaints()
    {
        std::ifstream in(home + "/log.txt");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            for (const char *word : {"Warning", "rror", "missing", "Can't", "Unknown", "not found", "failed"})
                if (line.find(word) != std::string::npos) {
                    out.push_back(line);
                    break;
                }
        return out;
    }
    static std::string text_of(const std::string &name)
    {
        DataStream *s = open_data(name.c_str(), "rb");
        if (!s)
            return "";
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = get_block(s, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        close_data(s);
        return out;
    }
    static std::string home;
};
std::string GameData::home;

int line_count(const std::string &text)
{
    return (int)std::count(text.begin(), text.end(), '\n');
}

// The track's files in the order the game loads them, through the game's
// readers, into the current track's records.
void load_track_files(const std::string &path)
{
    read_lighting((path + "/lighting").c_str());
    ASSERT_TRUE(load_ground(&terrain, path.c_str(), 0));
    read_timing_gates((path + "/timing_gates").c_str());
    read_flaggers((path + "/flaggers").c_str());
    read_billboards((path + "/billboards").c_str());
    read_statues((path + "/statues").c_str());
    build_statue_grid();
    read_cameras((path + "/cameras").c_str());
}

void unload_track_files()
{
    free_scenery();
    free_timing_gates();
    free_ground(&terrain);
    terrain = {};
    reset_lighting(&lighting);
}

TEST_F(GameData, GateSetsAreAcceptedAndTheStartGatesStandOnTheCourse)
{
    for (const char *dir : track_dirs) {
        SCOPED_TRACE(dir);
        std::string path = std::string("@") + dir;
        load_track_files(path);
        EXPECT_TRUE(shown().empty()) << shown().front();
        EXPECT_TRUE(log_complaints().empty()) << log_complaints().front();
        std::ifstream log(home + "/log.txt");
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(log), {}).find("Loading statues"), std::string::npos)
            << "the loaders' log lines go elsewhere";
        const TrackGates &g = track_gates;
        int count = g.checkpoint_count;
        ASSERT_GT(count, 3);
        ASSERT_GT(g.first_count, 0);
        ASSERT_GT(g.normal_count, 0);
        EXPECT_GT(g.first_switches, 2);
        EXPECT_GT(g.normal_switches, 2);
        // Nothing was clamped: the file names only checkpoints it has.
        std::string text = text_of(path + "/timing_gates");
        EXPECT_EQ(gates_file_text().substr(gates_file_text().find("checkpoints:")),
                  text.substr(text.find("checkpoints:")));
        // Both laps end on the finish line, and a normal lap passes every loop checkpoint once.
        int finish = gate_checkpoint(g.first_count - 1);
        for (int lap = 0; lap < 3; lap++) {
            int end = g.first_count - 1 + lap * g.normal_count;
            EXPECT_TRUE(is_lap_end(end));
            EXPECT_EQ(gate_checkpoint(end), finish);
        }
        std::set<int> seen;
        for (int s = g.first_count; s < g.first_count + g.normal_count; s++)
            EXPECT_TRUE(seen.insert(gate_checkpoint(s)).second) << s;

        EXPECT_GE(g.start_count, 20);
        for (int i = 0; i < g.start_count; i++) {
            const StartGate &s = g.start[i];
            // The gate point, the first row's grid spot behind it, and the barrier ahead of it.
            GridPlace place = grid_position(i, terrain.world_size);
            EXPECT_FLOAT_EQ(place.heading, s.heading);
            ASSERT_GE(s.object, 0);
            const Statue &barrier = statues.items[s.object];
            EXPECT_TRUE(barrier.shape) << "barrier " << i;
            float points[3][2] = {
                {s.position[0], s.position[2]}, {place.x, place.z}, {barrier.position[0], barrier.position[2]}};
            for (const auto &p : points) {
                int surface = surface_index_at(terrain, p[0], p[1]);
                EXPECT_TRUE(surface == surface_hardpack || surface == surface_dirt)
                    << p[0] << " " << p[1] << " on " << terrain.surfaces[surface].name;
            }
        }
        // Each checkpoint lies on the riding surface and faces along the course.
        for (int k = 0; k < count; k++) {
            const TimingGate &c = g.checkpoints[k];
            int surface = surface_index_at(terrain, c.position[0], c.position[2]);
            EXPECT_TRUE(surface == surface_dirt || surface == surface_hardpack || surface == surface_sand)
                << "checkpoint " << k << " on " << terrain.surfaces[surface].name;
            EXPECT_NEAR(std::hypot(c.direction[0], c.direction[2]), 1.0f, 1e-3f);
        }
        unload_track_files();
    }
}

TEST_F(GameData, SceneryNamesOnlyFilesThatLoad)
{
    for (const char *dir : track_dirs) {
        SCOPED_TRACE(dir);
        std::string path = std::string("@") + dir;
        load_track_files(path);
        EXPECT_TRUE(shown().empty()) << shown().front();

        // Every line of every scenery file was taken.
        int from_file = statues.count - statues.file_start;
        EXPECT_EQ(from_file, line_count(text_of(path + "/statues")));
        EXPECT_GT(from_file, 10);
        EXPECT_EQ(billboards.count - billboards.file_start, line_count(text_of(path + "/billboards")));
        EXPECT_GT(billboards.count - billboards.file_start, 5);
        ASSERT_TRUE(flaggers.starter.present);
        ASSERT_TRUE(flaggers.finish.present);
        EXPECT_EQ(flaggers.marshal_count, line_count(text_of(path + "/flaggers")) - 4);
        EXPECT_GT(flaggers.marshal_count, 0);
        EXPECT_GT(track_cameras.count, 3);
        for (int k = 0; k < track_gates.checkpoint_count; k++)
            EXPECT_GE(track_cameras.gate_camera[k], 0) << "gate " << k << " has no camera";
        EXPECT_LT(lighting.near_plane, lighting.far_plane);
        EXPECT_NEAR(std::hypot(lighting.sun_direction[0], lighting.sun_direction[1], lighting.sun_direction[2]), 1,
                    1e-5);

        std::set<std::string> models, textures;
        for (int i = 0; i < statues.count; i++) {
            const Statue &s = statues.items[i];
            EXPECT_TRUE(s.shape) << s.shape_name;
            ASSERT_TRUE(s.model_name && s.texture_name);
            models.insert(s.model_name);
            textures.insert(s.texture_name);
        }
        for (int i = 0; i < billboards.count; i++)
            textures.insert(billboards.items[i].texture_name);
        for (const char *t : flaggers.starter.textures)
            textures.insert(t);
        for (const char *t : flaggers.finish.textures)
            textures.insert(t);
        for (int i = 0; i < flaggers.marshal_count; i++)
            textures.insert(flaggers.marshals[i].waving_texture);
        for (const char *t : lighting.sky)
            textures.insert(t);
        for (const std::string &m : models)
            EXPECT_TRUE(load_model(m.c_str())) << m;
        for (const std::string &f : textures) {
            Image image;
            EXPECT_TRUE(read_image_file(f.c_str(), &image)) << f;
        }
        EXPECT_FALSE(text_of(path + "/desc").empty());
        Image map;
        EXPECT_TRUE(read_png_file((path + "/map.png").c_str(), &map));
        EXPECT_TRUE(shown().empty()) << shown().front();
        unload_track_files();
    }
}

TEST_F(GameData, EveryFileTheCatalogueNamesLoads)
{
    std::set<std::string> models, shapes, textures;
    for (int i = 0; i < bike_model_count(); i++) {
        const BikeModel &b = bike_model_at(i);
        for (const char *m : {b.frame_model, b.steering_model, b.lower_fork_model, b.swingarm_model,
                              b.front_wheel_model, b.rear_wheel_model, b.head_model, b.body_model, b.body_fp_model,
                              b.side_plates_model, b.front_plate_model, b.number_model})
            models.insert(m);
        for (const char *s : {b.frame_shape, b.steering_shape, b.lower_fork_shape, b.swingarm_shape,
                              b.front_wheel_shape, b.rear_wheel_shape, b.rider_shape})
            shapes.insert(s);
        for (const char *t : {b.bike_texture, b.wheel_texture, b.head_texture, b.rider_texture})
            textures.insert(t);
    }
    for (const std::string &m : models)
        EXPECT_TRUE(load_model(m.c_str())) << m;
    for (const std::string &s : shapes) {
        Shape *shape = load_shape(s.c_str());
        ASSERT_TRUE(shape) << s;
        EXPECT_GT(shape->spheres.size(), 0u);
        free_shape(shape);
    }
    for (const std::string &t : textures) {
        Image image;
        EXPECT_TRUE(read_image_file(t.c_str(), &image)) << t;
    }
    // Families come with an "-alt1" scheme, and both say what colour the numbers are.
    Image bike;
    ASSERT_TRUE(read_png_file("@450sxfv2016-alt1.png", &bike));
    EXPECT_NE(bike.info.find("[numberbackground:"), std::string::npos);
    EXPECT_NE(bike.info.find("[numberforeground:"), std::string::npos);
    for (const char *roster : {"@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"})
        EXPECT_TRUE(read_png_file(roster, &bike)) << roster;

    Model *body = load_model("@rider_body.jm");
    ASSERT_TRUE(body);
    ASSERT_FALSE(body->parts.empty());
    EXPECT_EQ(body->parts[0].bone_count, rider_bone_count);
    // Every bone moves some of the body.
    std::set<int> used;
    const ModelPart &p = body->parts[0];
    for (size_t i = 0; i < p.bones.size(); i++)
        if (p.weights[i] > 0.5f)
            used.insert(p.bones[i]);
    EXPECT_EQ(used.size(), (size_t)rider_bone_count);
    EXPECT_TRUE(shown().empty()) << shown().front();
}

TEST_F(GameData, FontsHaveOneCellPerGlyph)
{
    struct Case {
        const char *name;
        int glyphs;
    } cases[] = {{"@font.png", 94}, {"@numbers.png", 10}, {"@numbers-condensed.png", 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Image font;
        ASSERT_TRUE(read_png_file(c.name, &font));
        ASSERT_EQ(font.channels, 4);
        const uint8_t *marker = &font.pixels[0];
        auto is_marker = [&](int x, int y) {
            return memcmp(&font.pixels[((size_t)y * font.width + x) * 4], marker, 4) == 0;
        };
        int cells = 0;
        for (int x = 1; x < font.width; x++)
            cells += is_marker(x, 0);
        EXPECT_EQ(cells, c.glyphs);
        EXPECT_TRUE(is_marker(0, font.height - 1));
    }
    for (const char *picture : {"@tach.png", "@shifter.png", "@pitboard.png", "@title.png", "@roost.png"}) {
        Image image;
        EXPECT_TRUE(read_png_file(picture, &image)) << picture;
    }
    for (const char *sky : {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"}) {
        Image image;
        EXPECT_TRUE(read_ppm_file(sky, &image)) << sky;
    }
}

TEST(DataBuilder, SameSourceGivesTheSameBytes)
{
    char pattern[] = "/tmp/trialto_mkdata_XXXXXX";
    std::string dir = mkdtemp(pattern);
    BuildOptions options;
    options.output_dir = dir;
    ASSERT_TRUE(build_game_data(options));
    auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string fresh = bytes(dir + "/zzzz.saf");
    EXPECT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == bytes(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"));
    std::filesystem::remove_all(dir);
}

TEST(DataBuilder, RefusesAnInconsistentCourse)
{
    const CourseDef good = course_definitions()[0];
    EXPECT_EQ(check_course(good), "");
    struct Case {
        const char *what;
        void (*spoil)(CourseDef &);
        const char *message;
    } cases[] = {
        {"feature past the end",
         [](CourseDef &d) {
             d.features.push_back({FeatureKind::jump, 5200, 200, 6, 2});
         },
         "off the"},
        {"jumps on top of each other",
         [](CourseDef &d) {
             d.features.push_back({FeatureKind::tabletop, 260, 50, 4, 1});
         },
         "overlap"},
        {"course crossing itself", [](CourseDef &d) { d.loop[19].z = 480; }, "comes within"},
        {"gate too small", [](CourseDef &d) { d.gate_places = 60; }, "do not fit"},
        {"chute off the loop", [](CourseDef &d) { d.chute.back().x = 1000; }, "ends"},
        {"point outside the field", [](CourseDef &d) { d.loop[0].x = 1270; }, "edge of the"},
    };
    for (const Case &c : cases) {
        CourseDef d = good;
        c.spoil(d);
        std::string problem = check_course(d);
        EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": " << problem;
    }
    CourseDef broken = good;
    broken.features.push_back({FeatureKind::whoops, 5000, 900, 2, 10});
    EXPECT_EXIT(build_course(broken), ::testing::ExitedWithCode(1), "inconsistent course");
}

} // namespace
