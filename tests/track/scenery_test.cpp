// Scenery files: billboards, statues and their collision grid, flaggers,
// lighting and cameras, read from small files written by the tests.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "core/datafile.h"
#include "ground_fixture.h"
#include "track/billboard.h"
#include "track/camera.h"
#include "track/flagger.h"
#include "track/gates.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{

// Everything under test lives in global tables, so a test that left entries behind would shift the
// counts and indices the next one expects. SetUp clears the message log for the same reason:
// recent_message could otherwise match a warning from an earlier test.
struct SceneryTest : ::testing::Test {
    TrackDir d;
    void SetUp() override { forget_messages(); }
    void TearDown() override
    {
        free_scenery();
        free_timing_gates();
        reset_lighting(&lighting);
        // The arrays are released while the struct still holds their pointers. Assigning the empty
        // struct first would lose them.
        free_terrain_arrays(&terrain);
        terrain = {};
    }
    // A 4x4-cell field of 2 ft cells rising 0.5 ft per foot along x.
    void slope()
    {
        // Exponent 1 gives 5 vertices per side. Each height equals its column number, so with 2 ft
        // spacing the ground at x = 4 is column 2, height 2, whatever z is.
        init_terrain(&terrain, 1, 2.0f);
        for (int row = 0; row < terrain.side; row++)
            for (int col = 0; col < terrain.side; col++)
                terrain.heights[row * terrain.side + col] = static_cast<float>(col);
    }
};

// A colour counts only as a hash, exactly six hex digits and a closing hash. Any other field
// leaves the colour white and is kept whole as the texture name, while a prefix with nothing after
// it gives a null name. In #FF8001# the pairs FF, 80 and 01 become 255, 128 and 1.
TEST_F(SceneryTest, BillboardColourPrefix)
{
    struct Case {
        const char *field;
        uint8_t r, g, b;
        const char *name;
    } cases[] = {
        {"#ff0000#tree.png", 255, 0, 0, "tree.png"},
        {"#FF8001#", 255, 128, 1, nullptr},
        {"#ff00#tree.png", 255, 255, 255, "#ff00#tree.png"},
        {"#ff000g#tree.png", 255, 255, 255, "#ff000g#tree.png"},
        {"#ff0000", 255, 255, 255, "#ff0000"},
        {"tree.png", 255, 255, 255, "tree.png"},
    };
    for (const Case &c : cases) {
        int i = add_billboard(1, 2, 3, 10, 0.5f, c.field);
        // A negative index means the billboard was not added, so the test must stop before using
        // it as a subscript.
        ASSERT_GE(i, 0);
        const Billboard &b = billboards.items[i];
        EXPECT_EQ(b.color[0], c.r) << c.field;
        EXPECT_EQ(b.color[1], c.g) << c.field;
        EXPECT_EQ(b.color[2], c.b) << c.field;
        EXPECT_EQ(b.color[3], 255);
        if (c.name)
            EXPECT_STREQ(b.texture_name, c.name);
        else
            EXPECT_EQ(b.texture_name, nullptr);
    }
}

TEST_F(SceneryTest, BillboardsStandOnTheGroundAndWriteBack)
{
    slope();
    add_billboard(0, 0, 0, 1, 1, "particle.png"); // an earlier entry that is not the file's
    // The third line has no texture field, and reading ends there: the well-formed @after.png line
    // behind it is not loaded. The count is therefore 3, the earlier entry plus two from the file.
    d.write("billboards", "[4 1 2] 20 0.7 @tree1.png\n[ 2 -0.5 2 ] 6 2 #102030#@fans.png\n"
                          "[1 1 1] 5 oops\n[1 1 1] 5 5 @after.png\n");
    read_billboards(d.file("billboards").c_str());
    ASSERT_EQ(billboards.count, 3);
    // file_start is the index of the first entry that came from the file. Writing begins there,
    // which keeps particle.png out of the output.
    EXPECT_EQ(billboards.file_start, 1);
    EXPECT_FLOAT_EQ(billboards.items[1].position[1], 2 + 1); // ground at x = 4 is 2
    EXPECT_FLOAT_EQ(billboards.items[1].ground_offset, 1);
    ASSERT_TRUE(write_billboards(d.file("written").c_str()));
    std::vector<uint8_t> bytes = d.read("written");
    // Heights go out as offsets from the ground, not as world heights: the first billboard stands
    // at 3 but is written as 1. The colour prefix appears only on the billboard that has a colour,
    // in lower-case hex.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[4.000000 1.000000 2.000000] 20.000000 0.700000 @tree1.png\n"
                                                       "[2.000000 -0.500000 2.000000] 6.000000 2.000000 "
                                                       "#102030#@fans.png\n");
    // A path that uses a plain file as a directory cannot be opened whatever rights the user has,
    // so the failure is dependable.
    EXPECT_FALSE(write_billboards((d.file("billboards") + "/billboards").c_str())); // under a plain file
    EXPECT_TRUE(recent_message("Can't open 'billboards'"));
}

// One heading number selects between three ways of placing a statue. The orientation is a 3x3
// matrix with the axes in its columns: elements 1, 4 and 7 are the up axis, and elements 2, 5 and
// 8 the forward axis.
TEST_F(SceneryTest, StatueOrientationFromTheHeadingValue)
{
    slope();
    // Above 3.25: upright, unturned, drawn up to 2^a.
    int i = add_statue(4, 0, 4, 10, "m.jm", nullptr, nullptr);
    const Statue &tall = statues.items[i];
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++)
        EXPECT_FLOAT_EQ(tall.orientation[k], identity[k]);
    // The heading value 10 is read as an exponent, so the distance is 2^10 = 1024.
    EXPECT_FLOAT_EQ(tall.draw_distance, 1024);
    EXPECT_FLOAT_EQ(tall.position[1], 2);

    // At or below -2pi: upright but turned, unlimited distance.
    const Statue &turned = statues.items[add_statue(4, 0, 4, -7, nullptr, nullptr, nullptr)];
    // Zero stands for no distance limit. The value -7 takes this branch because -2pi is about
    // -6.28.
    EXPECT_FLOAT_EQ(turned.draw_distance, 0);
    EXPECT_NEAR(turned.orientation[4], 1, 1e-6); // up is straight up
    EXPECT_NEAR(turned.orientation[0], std::cos(-7.0), 1e-5);
    EXPECT_NEAR(turned.orientation[6], -std::sin(-7.0), 1e-5);

    // Otherwise it leans with the ground: up tilts downhill, towards -x.
    const Statue &leaning = statues.items[add_statue(4, 0, 4, 0, nullptr, nullptr, nullptr)];
    // The ground rises 0.5 per foot along x, so its normal is (-0.5, 1, 0) divided by sqrt(1 +
    // 0.25). The slope has no z component, so at heading 0 the forward axis stays level and f.z
    // remains 1.
    float n = std::sqrt(1 + 0.25f);
    EXPECT_NEAR(leaning.orientation[1], -0.5f / n, 1e-5); // u.x
    EXPECT_NEAR(leaning.orientation[4], 1 / n, 1e-5);     // u.y
    EXPECT_NEAR(leaning.orientation[8], 1, 1e-5);         // f.z
}

TEST_F(SceneryTest, StatuesFileShapesAndGrid)
{
    init_terrain(&terrain, 6, 4.0f); // 512 ft square
    d.write("box.shp", "1\n0 1 0 1.5 0.5 1000 50\n");
    std::string shape = d.file("box.shp");
    // The last line names a model but neither texture nor shape, so it does not become a statue.
    // Three file entries remain after the one the gates add.
    d.write("statues", "[64 0 64] 0 @hay.jm @hay.png " + shape + "\n[400 1 400] 3.5 null null " + shape +
                           "\n[200 0 200] 0 @a.jm null @missing.shp\n[1 2 3] 0 @b.jm\n");
    // The gates must be parsed before the statues file: the barrier of the starting gate takes
    // index 0, and file_start then separates it from the file's own statues.
    parse_timing_gates("startinggate:\n[300 0 300] 0 null null null\ncheckpoints:\n");
    read_statues(d.file("statues").c_str());
    ASSERT_EQ(statues.count, 4);
    EXPECT_EQ(statues.file_start, 1);
    EXPECT_TRUE(statues.items[1].shape);
    EXPECT_EQ(statues.items[2].model_name, nullptr);
    // A shape that cannot be loaded costs the statue its collision shape, not its place in the
    // table. It is still counted and drawn from the same entry.
    EXPECT_EQ(statues.items[3].shape, nullptr);
    EXPECT_TRUE(recent_message("Warning: missing shape file @missing.shp"));

    // The grid is built from the statues present at this moment, so it has to come after all
    // loading.
    build_statue_grid();
    const int *list;
    // The result is the number of statues near the point, and list is set to their indices in
    // statues.items.
    ASSERT_EQ(statues_near(64, 64, &list), 1);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(statues_near(400, 400, &list), 1);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(statues_near(200, 200, &list), 0); // no shape, not in the grid
    // The outer eighth falls into the border cells.
    EXPECT_EQ(statue_grid_cell(-100, terrain.world_size), 0);
    // The field is 512 ft wide and an eighth of it is 64 ft, so 63 is still in the first cell. In
    // the same way 480 lies beyond 448 and belongs to the last.
    EXPECT_EQ(statue_grid_cell(63, terrain.world_size), 0);
    EXPECT_EQ(statue_grid_cell(480, terrain.world_size), statue_grid_cells - 1);
    // Converting NaN to an integer is undefined, so the query needs a definite answer that is a
    // valid cell index.
    EXPECT_EQ(statue_grid_cell(NAN, terrain.world_size), 0);

    ASSERT_TRUE(write_statues(d.file("written").c_str()));
    std::vector<uint8_t> bytes = d.read("written");
    std::string text(bytes.begin(), bytes.end());
    // The shape path depends on the test directory, so the expected line is built from the same
    // string that went into the input.
    EXPECT_EQ(text.substr(0, text.find('\n')), "[64.000000 0.000000 64.000000] 0.000000 @hay.jm @hay.png " + shape);
    EXPECT_NE(text.find("3.500000 null null " + shape), std::string::npos);
    EXPECT_EQ(text.find("300.000000"), std::string::npos); // the barrier is the gates' to write
}

TEST_F(SceneryTest, StatueGridMergesCellsInOrderWithoutDuplicates)
{
    init_terrain(&terrain, 6, 4.0f);
    d.write("wide.shp", "1\n0 0 0 60 0.5 1000 50\n");
    std::string shape = d.file("wide.shp");
    // The x values are deliberately not sorted. A list ordered by position would come out as 1, 0,
    // 2 and fail, whereas the merged list must follow the statue indices.
    for (float x : {230.0f, 210.0f, 256.0f})
        add_statue(x, 0, 256, 0, nullptr, nullptr, shape.c_str());
    build_statue_grid();
    const int *list;
    int n = statues_near(254, 256, &list); // near a cell border: several cells
    // A statue that reaches into several cells is stored in each of them. Exactly three results
    // show that the merge drops the repeats.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], 2);
}

TEST_F(SceneryTest, FlaggersFile)
{
    // Three gates have to exist before the flaggers are read, because the gate numbers in that
    // file are limited to the gates known at the time.
    parse_timing_gates("checkpoints:\n1 [0 0 0] [1 0 0]\n1 [0 0 0] [1 0 0]\n1 [0 0 0] [1 0 0]\n"
                       "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    d.write("flaggers", "[1 0 1] [31 0 7] 6 0.5 2\ns0 s1 s2 s3 s4\n[5 0 5] 6 0.5\nf0 f1 f2 f3\n"
                        "[9 0 9] 6 0.5 0 2 -7 99 quiet waving\n[9 0 9] 6 0.5 1 2 3\n");
    read_flaggers(d.file("flaggers").c_str());
    ASSERT_TRUE(flaggers.starter.present);
    EXPECT_STREQ(flaggers.starter.textures[4], "s4");
    EXPECT_FLOAT_EQ(flaggers.starter.walk_duration, 2);
    ASSERT_TRUE(flaggers.finish.present);
    EXPECT_STREQ(billboards.items[flaggers.finish.billboard].texture_name, "f0");
    ASSERT_EQ(flaggers.marshal_count, 1); // the second one lacks its textures
    const Flagger &m = flaggers.marshals[0];
    EXPECT_EQ(m.gates[0], 0);
    // Of the marshal's gates 0 2 -7 99, a number below zero becomes -1, meaning no gate, and one
    // past the end becomes the last gate, here 2.
    EXPECT_EQ(m.gates[2], -1);
    EXPECT_EQ(m.gates[3], 2);
    EXPECT_STREQ(billboards.items[m.billboard].texture_name, "quiet");
    // The starter, the finish flagger and the complete marshal own one billboard each. The
    // rejected marshal must not leave one behind.
    EXPECT_EQ(billboards.count, 3);

    // The starter's signal and walk, L = 5 s.
    const Starter &s = flaggers.starter;
    // With a walk duration of 2 s the expected values fit a walk from 6 s to 8 s, so 7 s is half
    // way. Before and after it the fraction is held at 0 and 1.
    const struct {
        float time;
        int texture;
        float walk;
    } steps[] = {{5.05f, 0, 0}, {5.2f, 1, 0}, {5.5f, 2, 0}, {7, 3, 0.5f}, {8, 4, 1}, {20, 4, 1}};
    for (const auto &c : steps) {
        EXPECT_EQ(starter_texture(s, c.time, 5), c.texture) << c.time;
        EXPECT_FLOAT_EQ(starter_walk(s, c.time, 5), c.walk) << c.time;
    }
    // The finish flag: one lap short of the race is the last-lap flag.
    EXPECT_EQ(finish_texture(4, 5, 2), 2);
    EXPECT_EQ(finish_texture(5, 5, 2), 3);
    EXPECT_EQ(finish_texture(2, 5, 2), 1);
    EXPECT_EQ(finish_texture(0, 5, 2), 0);
}

TEST_F(SceneryTest, FlaggersStopAtTheFirstGap)
{
    // Only two of the starter's five textures are given. The incomplete entry is dropped as a
    // whole, without creating a billboard.
    d.write("flaggers", "[1 0 1] [31 0 7] 6 0.5 2\ns0 s1\n");
    read_flaggers(d.file("flaggers").c_str());
    EXPECT_FALSE(flaggers.starter.present);
    EXPECT_FALSE(flaggers.finish.present);
    EXPECT_EQ(billboards.count, 0);
    read_flaggers(d.file("none").c_str());
    EXPECT_EQ(flaggers.marshal_count, 0);
}

void lighting_of(const std::string &text)
{
    // A temporary string passed by a test is gone once the call ends, so the names checked
    // afterwards must be the parser's own copies.
    parse_lighting(text.data(), text.size());
}

TEST_F(SceneryTest, LightingFile)
{
    lighting_of("sun_vector [0 3 4]\n"
                "\t  sun_color [0.5 0.6 0.7]  \r\n"
                "\n"
                "sky_n @north.ppm  \n"
                "flare_element [1 1] [1 0.5 0] 0.2 @flare1.png\n"
                "flare_element [0.5 0.5] [1 1 1] 0.1 @flare2.png\n"
                "flare_point [10 20 30]\n"
                "flare_vector [0 1 0]\n"
                "fog [0.1 0.2 0.3]\n"
                "dynamic_lighting 1\n"
                "far_plane 0.1\n"
                "near_plane 0.5\n");
    // The vector [0 3 4] has length 5 and is stored normalised, as (0, 0.6, 0.8).
    EXPECT_FLOAT_EQ(lighting.sun_direction[1], 0.6f);
    EXPECT_FLOAT_EQ(lighting.sun_direction[2], 0.8f);
    EXPECT_FLOAT_EQ(lighting.sun_color[2], 0.7f);
    EXPECT_STREQ(lighting.sky[sky_north], "@north.ppm");
    // A sky side the file does not mention gets a default texture name as long as a file was
    // parsed. Without a file the sides stay null, as the next test shows.
    EXPECT_STREQ(lighting.sky[sky_east], "@sky-e.ppm");
    EXPECT_STREQ(lighting.sky[sky_environment], "@sky-env.ppm");
    // Elements collect until a flare_point or flare_vector line closes the flare. Both elements go
    // to the point, and the vector that follows starts with none.
    ASSERT_EQ(lighting.flare_count, 2);
    EXPECT_EQ(lighting.flares[0].element_count, 2);
    EXPECT_FALSE(lighting.flares[0].direction);
    EXPECT_FLOAT_EQ(lighting.flares[0].position[1], 20);
    EXPECT_STREQ(lighting.flares[0].elements[1].texture, "@flare2.png");
    EXPECT_EQ(lighting.flares[1].element_count, 0);
    EXPECT_TRUE(lighting.flares[1].direction);
    EXPECT_FLOAT_EQ(lighting.fog_density, 0); // only three of the four values
    // The short fog line is discarded completely: the colour keeps its default 1 and does not
    // become 0.1.
    EXPECT_FLOAT_EQ(lighting.fog_color[0], 1);
    EXPECT_TRUE(lighting.dynamic_lighting);
    EXPECT_FLOAT_EQ(lighting.near_plane, 0.5f);
    // The far plane may not be nearer than the near plane, so 0.1 is raised to 0.5 although
    // near_plane comes later in the text.
    EXPECT_FLOAT_EQ(lighting.far_plane, 0.5f);
    EXPECT_FALSE(recent_message("lighting"));
}

TEST_F(SceneryTest, LightingLimitsAndErrors)
{
    std::string many;
    for (int i = 0; i < 12; i++)
        many += "flare_element [1 1] [1 1 1] 1 @f.png\n";
    lighting_of(many + "flare_point [0 0 0]\nnear_plane 0\nfar_plane 1e9\nsun_vector [0 0 0]\n");
    // Twelve elements are offered, and those beyond the limit are dropped without losing the
    // flare.
    EXPECT_EQ(lighting.flares[0].element_count, flare_max_elements);
    EXPECT_FLOAT_EQ(lighting.near_plane, 1.0f / 1024);
    EXPECT_FLOAT_EQ(lighting.far_plane, 1048576);
    // A zero vector has no direction, and dividing by its length would give NaN.
    EXPECT_TRUE(std::isfinite(lighting.sun_direction[0]));

    // The unknown word ends the reading. Values set before it stay, but the complete fog line
    // after it has no effect.
    lighting_of("ambient [0.1 0.1 0.1]\nglobal_ambient [0.3 0.3 0.3]\nsunvector [1 2 3]\nfog [0 0 0] 1\n");
    EXPECT_FLOAT_EQ(lighting.ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(lighting.global_ambient[0], 0.3f);
    EXPECT_FLOAT_EQ(lighting.fog_density, 0);
    EXPECT_TRUE(recent_message("Error reading lighting: Unknown identifier 'sunvector'"));

    // No file: the defaults, without sky textures.
    read_lighting(d.file("lighting").c_str());
    // The ambient value 0.1 from the previous parse is gone, so reading starts from the defaults
    // even when the file is missing.
    EXPECT_FLOAT_EQ(lighting.ambient[0], 0.5f);
    EXPECT_EQ(lighting.sky[sky_north], nullptr);
    EXPECT_EQ(lighting.flare_count, 0);
}

void cameras_of(const std::string &text)
{
    parse_cameras(text.data(), text.size());
}

TEST_F(SceneryTest, CamerasFile)
{
    slope();
    // Settings are gathered for the next addcamera that has three numbers. The one with two adds
    // nothing, and unknown words such as gatex are passed over.
    cameras_of("fov 40\naddcamera 4 10 2\naddcamera 1 2\naddcamera 0 5 0\n"
               "gate 3 4 300 5\nautofovsize -30\nfov -20\nsomething else\naddcamera 8 0 0\n"
               "gatex 7\ngate\ngate 9\n");
    ASSERT_EQ(track_cameras.count, 3);
    EXPECT_FLOAT_EQ(track_cameras.items[0].fov, 40);
    EXPECT_FLOAT_EQ(track_cameras.items[0].position[1], 2 + 10);
    // The earlier fov 40 belonged to camera 0 alone, so this one is back at the default 90.
    EXPECT_FLOAT_EQ(track_cameras.items[1].fov, 90);
    // Negative sizes and angles lose their sign: -20 gives 20 and -30 gives 30.
    EXPECT_FLOAT_EQ(track_cameras.items[2].fov, 20);
    EXPECT_FLOAT_EQ(track_cameras.items[2].zoom_size, 30);
    EXPECT_EQ(track_cameras.gate_camera[3], 2);
    EXPECT_EQ(track_cameras.gate_camera[4], 2);
    // Gate 300 is out of range and ends the list, so the 5 behind it is not taken.
    EXPECT_EQ(track_cameras.gate_camera[5], -1);
    EXPECT_EQ(track_cameras.gate_camera[7], -1);
    EXPECT_EQ(track_cameras.gate_camera[9], -1); // no camera came after it

    read_cameras(d.file("cameras").c_str());
    EXPECT_EQ(track_cameras.count, 0);
    EXPECT_EQ(track_cameras.gate_camera[3], -1);
}

TEST_F(SceneryTest, CameraFollowsItsTarget)
{
    TrackCamera c{{0, 0, 0}, 0, 0, 0, 0, 90, 10};
    const float target[3] = {100, 0, 0}, still[3] = {0, 0, 0};
    update_camera(&c, true, 0, 0, target, still, true);
    // The view is fitted to the zoom size at the target's distance: 10 at 100 ft gives a half
    // angle of atan(0.1), here in degrees.
    EXPECT_NEAR(c.fov, 2 * std::atan(0.1) * 180 / M_PI, 1e-3);
    // The target on +x lies at yaw pi/2. The camera also turns by its rate for one step of 1/128
    // s.
    EXPECT_NEAR(c.yaw, M_PI / 2 + c.yaw_rate / 128, 1e-5);
    // Without automatic switching the controls turn it, the rate rising at pi per second.
    TrackCamera m{{0, 0, 0}, 0, 0, 0, 0, 90, 0};
    for (int i = 0; i < 128; i++)
        update_camera(&m, false, 1, 0, target, still, false);
    // The 128 steps make one second, in which the rate would reach pi, but it is capped at 3pi/8.
    EXPECT_NEAR(m.yaw_rate, 3 * M_PI / 8, 1e-4);
    EXPECT_GT(m.yaw, 0.5);
}

} // namespace
