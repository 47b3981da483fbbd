// The generated game data read back through the game's own loaders: both
// tracks (ground, surfaces, gates, scenery), every model, shape and texture
// the bike catalogue names, the fonts and display pictures. Also: the builder
// is deterministic and refuses an inconsistent course.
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
#include "render/image.h"
#include "render/model.h"
#include "render/shape.h"
#include "sim/bike_catalogue.h"
#include "tools/mkdata/build.h"
#include "tools/mkdata/course.h"
#include "tools/mkdata/track_ground.h"
#include "track/ground.h"

namespace
{

const char *const track_dirs[] = {"zaroviruru", "tarvisko"};

// The generated data as the game sees it: root 1 is the build tree, the home
// root an empty temporary directory.
class GameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/trialto_gamedata_XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("QZ_HOME", TRIALTO_BINARY_DIR, 1);
        reset_data_roots();
        file_list();
    }
    static void TearDownTestSuite()
    {
        reset_data_roots();
        unsetenv("QZ_HOME");
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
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

struct Gates {
    struct Point {
        float x, y, z, heading;
    };
    std::vector<Point> starts;
    std::vector<float> radius, x, z, dx, dz;
    std::vector<int> first, normal;
};

// A reader of the "timing_gates" layout, strict where the game is lenient, so
// that anything the game would quietly drop fails here.
bool read_gates(const std::string &text, Gates *g)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    size_t i = 0;
    if (i < lines.size() && lines[i] == "startinggate:")
        for (i++; i < lines.size() && lines[i] != "checkpoints:"; i++) {
            Gates::Point p;
            if (sscanf(lines[i].c_str(), " [ %f %f %f ] %f", &p.x, &p.y, &p.z, &p.heading) != 4)
                return false;
            g->starts.push_back(p);
        }
    if (i >= lines.size() || lines[i] != "checkpoints:")
        return false;
    for (i++; i < lines.size() && lines[i] != "firstlap:"; i++) {
        float r, x, y, z, dx, dy, dz;
        if (sscanf(lines[i].c_str(), "%f [ %f %f %f ] [ %f %f %f ]", &r, &x, &y, &z, &dx, &dy, &dz) != 7)
            return false;
        g->radius.push_back(r), g->x.push_back(x), g->z.push_back(z), g->dx.push_back(dx), g->dz.push_back(dz);
    }
    if (i + 3 >= lines.size() || lines[i + 2] != "normallap:")
        return false;
    for (int k = 0; k < 2; k++) {
        std::vector<int> &list = k ? g->normal : g->first;
        const char *p = lines[i + 1 + 2 * k].c_str();
        int v, used;
        while (sscanf(p, "%d%n", &v, &used) == 1)
            list.push_back(v), p += used;
    }
    return true;
}

bool is_switch_point(int entry)
{
    return entry < 100000;
}

TEST_F(GameData, TracksLoadThroughTheGroundLoaderWithoutAWord)
{
    for (const char *dir : track_dirs) {
        SCOPED_TRACE(dir);
        Terrain t{};
        std::string path = std::string("@") + dir;
        ASSERT_TRUE(load_ground(&t, path.c_str(), 0));
        EXPECT_EQ(t.surface_count, generated_surface_count());
        std::set<std::string> names;
        for (int s = 0; s < t.surface_count; s++)
            names.insert(t.surfaces[s].name);
        for (const char *needed : {"dirt", "hardpack", "sand", "grass"})
            EXPECT_TRUE(names.count(needed)) << needed;
        // Corner pictures carry their pair in the name, which the painting reads.
        EXPECT_EQ(t.surfaces[transition_surface(0, 6)].transition >> 16, (int)surface_grass);
        EXPECT_EQ(t.surfaces[transition_surface(0, 6)].transition & 255, 6);

        std::string raw = text_of(path + "/tilemap");
        ASSERT_EQ(raw.size(), (size_t)t.tiles_per_side * t.tiles_per_side);
        for (unsigned char b : raw)
            ASSERT_LT((int)b, t.surface_count);
        EXPECT_GT(t.max_height, t.min_height);
        EXPECT_TRUE(shown().empty()) << shown().front();
        free_ground(&t);
    }
}

TEST_F(GameData, GateSetsAreAcceptedAndTheStartGatesStandOnTheCourse)
{
    for (const char *dir : track_dirs) {
        SCOPED_TRACE(dir);
        std::string path = std::string("@") + dir;
        Gates g;
        ASSERT_TRUE(read_gates(text_of(path + "/timing_gates"), &g));
        int count = (int)g.radius.size();
        ASSERT_GT(count, 3);
        ASSERT_FALSE(g.first.empty());
        ASSERT_FALSE(g.normal.empty());
        int first_switches = 0, normal_switches = 0;
        for (int e : g.first) {
            EXPECT_LT(e % 100000, count);
            first_switches += is_switch_point(e);
        }
        for (int e : g.normal) {
            EXPECT_LT(e % 100000, count);
            normal_switches += is_switch_point(e);
        }
        EXPECT_GT(first_switches, 2);
        EXPECT_GT(normal_switches, 2);
        // Both laps end on the finish line, and a normal lap passes every loop checkpoint once.
        EXPECT_EQ(g.first.back() % 100000, g.normal.back() % 100000);
        std::set<int> seen;
        for (int e : g.normal)
            EXPECT_TRUE(seen.insert(e % 100000).second);

        Terrain t{};
        ASSERT_TRUE(load_ground(&t, path.c_str(), 0));
        EXPECT_GE(g.starts.size(), 20u);
        for (const Gates::Point &s : g.starts) {
            // The gate point and the first row's grid spot behind it.
            for (float back : {0.0f, 0.625f}) {
                float x = s.x + std::sin(s.heading) * back, z = s.z + std::cos(s.heading) * back;
                int surface = surface_index_at(t, x, z);
                EXPECT_NE(surface, (int)surface_grass) << x << " " << z;
                EXPECT_TRUE(surface == surface_hardpack || surface == surface_dirt) << t.surfaces[surface].name;
            }
        }
        // Each checkpoint lies on the riding surface and faces along the course.
        for (int k = 0; k < count; k++) {
            int surface = surface_index_at(t, g.x[k], g.z[k]);
            EXPECT_TRUE(surface == surface_dirt || surface == surface_hardpack || surface == surface_sand)
                << "checkpoint " << k << " on " << t.surfaces[surface].name;
            EXPECT_NEAR(std::hypot(g.dx[k], g.dz[k]), 1.0f, 1e-3f);
        }
        free_ground(&t);
    }
}

TEST_F(GameData, SceneryNamesOnlyFilesThatLoad)
{
    for (const char *dir : track_dirs) {
        SCOPED_TRACE(dir);
        std::string path = std::string("@") + dir;
        std::string statues = text_of(path + "/statues");
        ASSERT_FALSE(statues.empty());
        DataStream *s = open_memory_data(statues.data(), statues.size());
        float x, y, z, a;
        char model[1024], texture[1024], shape[1024];
        int count = 0;
        std::set<std::string> files;
        while (scan(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &y, &z, &a, model, texture, shape) == 7)
            count++, files.insert(model), files.insert(texture), files.insert(shape);
        EXPECT_EQ(get_byte(s), -1) << "a statue line the game would stop at";
        close_data(s);
        EXPECT_GT(count, 10);

        std::string billboards = text_of(path + "/billboards");
        s = open_memory_data(billboards.data(), billboards.size());
        float h, w;
        count = 0;
        while (scan(s, "[ %f %f %f ] %f %f %1023s ", &x, &y, &z, &h, &w, texture) == 6)
            count++, files.insert(texture);
        EXPECT_EQ(get_byte(s), -1) << "a billboard line the game would stop at";
        close_data(s);
        EXPECT_GT(count, 5);

        for (const char *flagger : {"@flagger_starter0.png", "@flagger_finish3.png", "@flagger_marshal1.png"})
            files.insert(flagger);
        for (const std::string &f : files) {
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".shp") == 0) {
                Shape *shape = load_shape(f.c_str());
                EXPECT_TRUE(shape) << f;
                free_shape(shape);
            } else if (f.size() > 3 && f.compare(f.size() - 3, 3, ".jm") == 0) {
                EXPECT_TRUE(load_model(f.c_str())) << f;
            } else {
                Image image;
                EXPECT_TRUE(read_image_file(f.c_str(), &image)) << f;
            }
        }
        EXPECT_FALSE(text_of(path + "/desc").empty());
        EXPECT_FALSE(text_of(path + "/lighting").empty());
        EXPECT_FALSE(text_of(path + "/cameras").empty());
        Image map;
        EXPECT_TRUE(read_png_file((path + "/map.png").c_str(), &map));
        EXPECT_TRUE(shown().empty()) << shown().front();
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
