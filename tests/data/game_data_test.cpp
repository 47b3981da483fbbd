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
#include "tools/mkdata/models.h"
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

// Every track the builder makes.
std::vector<std::string> track_dirs()
{
    std::vector<std::string> out;
    for (const CourseDef &d : course_definitions())
        out.push_back(d.dir);
    return out;
}

// The generated data as the game sees it: root 1 is the build tree, the home
// root an empty temporary directory.
class GameData : public ::testing::Test
{
  protected:
    // One temporary home serves the whole suite, so log.txt in it is shared by the tests. What a
    // test loads into the global track records is shared too, which is why each track loop ends in
    // unload_track_files.
    static void SetUpTestSuite() { home = enter_game_data_home("gamedata"); }
    static void TearDownTestSuite() { leave_game_data_home(home); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so an unbuilt archive gives
        // one clear message in place of a string of loader failures.
        ASSERT_TRUE(std::filesystem::exists(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"))
            << "build the game_data target first";
        clear_messages();
    }
    // Every message the loaders showed since the test began.
    static std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        // Reads from index 0 and stops at the first null or empty line, so the result has no
        // blanks and front() is the line at index 0.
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
        // Opened through open_data, so an "@" name resolves the way it does for the loaders. A
        // file that can't be opened gives the same empty string as an empty one; callers that care
        // must check for that.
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
    // Counts newline characters, so a last line without one is left out: "a\nb" gives 1. The tests
    // set this against the number of records loaded, which holds only while the files end in a
    // newline and carry no blank lines.
    return (int)std::count(text.begin(), text.end(), '\n');
}

// The track's files in the order the game loads them, through the game's
// readers, into the current track's records.
void load_track_files(const std::string &path)
{
    read_lighting((path + "/lighting").c_str());
    // ASSERT_TRUE returns from the enclosing function, so this helper has to stay void. On failure
    // the readers below are skipped, and control goes back to the calling test, not out of it.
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
    // free_ground has to run before the terrain is cleared: the assignment would overwrite
    // whatever the record still holds. Clearing it afterwards lets the next track start from an
    // empty record.
    free_ground(&terrain);
    terrain = {};
    reset_lighting(&lighting);
}

TEST_F(GameData, GateSetsAreAcceptedAndTheStartGatesStandOnTheCourse)
{
    for (const std::string &dir : track_dirs()) {
        SCOPED_TRACE(dir);
        std::string path = "@" + dir;
        load_track_files(path);
        EXPECT_TRUE(shown().empty()) << shown().front();
        EXPECT_TRUE(log_complaints().empty()) << log_complaints().front();
        // An unopened log yields no lines, so an empty list of complaints alone would prove
        // nothing. Finding a line the statue loader writes shows that log_complaints looked in the
        // right file.
        std::ifstream log(home + "/log.txt");
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(log), {}).find("Loading statues"), std::string::npos)
            << "the loaders' log lines go elsewhere";
        const TrackGates &g = track_gates;
        int count = g.checkpoint_count;
        // These three are fatal because the code below indexes with first_count - 1 and walks
        // normal_count positions; a zero would make the lap checks meaningless.
        ASSERT_GT(count, 3);
        ASSERT_GT(g.first_count, 0);
        ASSERT_GT(g.normal_count, 0);
        EXPECT_GT(g.first_switches, 2);
        EXPECT_GT(g.normal_switches, 2);
        // Nothing was clamped: the file names only checkpoints it has.
        std::string text = text_of(path + "/timing_gates");
        // The loaded gates are written back as text and compared with the file from "checkpoints:"
        // to the end; what stands before that word is not compared. If either text lacks it, find
        // gives npos and substr throws, which fails the test as well.
        EXPECT_EQ(gates_file_text().substr(gates_file_text().find("checkpoints:")),
                  text.substr(text.find("checkpoints:")));
        // Both laps end on the finish line, and a normal lap passes every loop checkpoint once.
        int finish = gate_checkpoint(g.first_count - 1);
        for (int lap = 0; lap < 3; lap++) {
            // Gate positions run on through the race: the first lap takes first_count of them,
            // each later lap normal_count. With 10 and 8 the laps end at positions 9, 17 and 25,
            // and those must share one checkpoint.
            int end = g.first_count - 1 + lap * g.normal_count;
            EXPECT_TRUE(is_lap_end(end));
            EXPECT_EQ(gate_checkpoint(end), finish);
        }
        std::set<int> seen;
        // Walks the positions of the second lap. insert reports false for a checkpoint already in
        // the set, so a lap that visits one twice fails at that position.
        for (int s = g.first_count; s < g.first_count + g.normal_count; s++)
            EXPECT_TRUE(seen.insert(gate_checkpoint(s)).second) << s;

        EXPECT_GE(g.start_count, 20);
        for (int i = 0; i < g.start_count; i++) {
            const StartGate &s = g.start[i];
            // The gate point, the first row's grid spot behind it, and the barrier ahead of it.
            GridPlace place = grid_position(i, terrain.world_size);
            EXPECT_FLOAT_EQ(place.heading, s.heading);
            // A negative object means the gate has no statue to stand for its barrier, so this
            // must stop the test before the index is used on the next line.
            ASSERT_GE(s.object, 0);
            const Statue &barrier = statues.items[s.object];
            ASSERT_TRUE(barrier.shape) << "barrier " << i;
            // Fallen, the barrier is a low ramp: the second row rolls over it
            // at walking pace instead of hanging on it by the frame.
            for (const ShapeSphere &ball : barrier.shape->spheres)
                EXPECT_LE(ball.centre[1] + ball.radius, 0.5f) << "barrier " << i;
            // Three points in the x, z plane for each gate place. They must lie on hardpack or
            // dirt; sand, which the checkpoints below may lie on, is not accepted at the start.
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
            // The direction must have length 1 in the x, z plane alone, so a vector tilted up or
            // down by more than the tolerance allows fails too.
            EXPECT_NEAR(std::hypot(c.direction[0], c.direction[2]), 1.0f, 1e-3f);
        }
        unload_track_files();
    }
}

TEST_F(GameData, SceneryNamesOnlyFilesThatLoad)
{
    for (const std::string &dir : track_dirs()) {
        SCOPED_TRACE(dir);
        std::string path = "@" + dir;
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
        // Four lines of this file are not marshals: a file of 10 lines must give 6 of them. Adding
        // another kind of line to the file means changing the 4.
        EXPECT_EQ(flaggers.marshal_count, line_count(text_of(path + "/flaggers")) - 4);
        EXPECT_GT(flaggers.marshal_count, 0);
        EXPECT_GT(track_cameras.count, 3);
        for (int k = 0; k < track_gates.checkpoint_count; k++)
            EXPECT_GE(track_cameras.gate_camera[k], 0) << "gate " << k << " has no camera";
        EXPECT_LT(lighting.near_plane, lighting.far_plane);
        EXPECT_NEAR(std::hypot(lighting.sun_direction[0], lighting.sun_direction[1], lighting.sun_direction[2]), 1,
                    1e-5);

        // Sets, because many statues share a model or a texture: each name is then tried once,
        // however often the track uses it.
        std::set<std::string> models, textures;
        for (int i = 0; i < statues.count; i++) {
            const Statue &s = statues.items[i];
            // Course tape is the one statue nothing collides with; every other names its shape.
            if (s.shape_name || std::string(s.model_name) != "@tape.jm") {
                EXPECT_TRUE(s.shape) << (s.shape_name ? s.shape_name : s.model_name);
            }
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
        // Read with the PNG reader itself, so a map in another format under this name fails, while
        // the scenery textures above go through the general image reader.
        EXPECT_TRUE(read_png_file((path + "/map.png").c_str(), &map));
        EXPECT_TRUE(shown().empty()) << shown().front();
        unload_track_files();
    }
}

// Horizontal length of a run of gate positions, from a point through their checkpoints.
float gate_run_length(float x, float z, int from, int to)
{
    float length = 0;
    // Adds straight legs in the x, z plane, with x and z carried along as the last point reached.
    // From (0, 0) through checkpoints at (30, 40) and (30, 100) it gives 50 + 60 = 110. The curve
    // of the course between checkpoints is not followed, so compare the result only with other
    // runs measured this way.
    for (int s = from; s <= to; s++) {
        const TimingGate &c = track_gates.checkpoints[gate_checkpoint(s)];
        length += std::hypot(c.position[0] - x, c.position[2] - z);
        x = c.position[0], z = c.position[2];
    }
    return length;
}

TEST_F(GameData, FirstLapFromTheGateIsAFullLap)
{
    for (const std::string &dir : track_dirs()) {
        SCOPED_TRACE(dir);
        load_track_files("@" + dir);
        const TrackGates &g = track_gates;
        ASSERT_GT(g.start_count, 0);
        int F = g.first_count, N = g.normal_count;
        // A normal lap: from the finish checkpoint round to it again.
        const TimingGate &finish = g.checkpoints[gate_checkpoint(F - 1)];
        // Position F - 1 is the finish that closes the first lap, so the run F to F + N - 1 leaves
        // it and comes back to it. The first lap below covers positions 0 to F - 1 and ends at the
        // same checkpoint, which makes the two lengths comparable.
        float lap = gate_run_length(finish.position[0], finish.position[2], F, F + N - 1);
        // The first lap from every gate place (its first row), the outermost ones included.
        for (int i = 0; i < g.start_count; i++) {
            GridPlace place = grid_position(i, terrain.world_size);
            float first = gate_run_length(place.x, place.z, 0, F - 1);
            // The two checks together give an uneven band: for a lap of 3000 ft the first allows
            // 2700 to 3300, and the second lifts the lower end to 2940. A first lap may be
            // somewhat long but hardly short.
            EXPECT_NEAR(first / lap, 1.0f, 0.1f) << "from gate place " << i << ": " << first << " ft, a lap " << lap;
            EXPECT_GE(first, lap * 0.98f) << "gate place " << i << " races a short first lap";
        }
        unload_track_files();
    }
}

TEST_F(GameData, NoGateComesNearTheFieldsEdge)
{
    // Hills or stands lie between the course and the edge, where the ground
    // stops: no race comes within this of it.
    const float clear = 200;
    for (const std::string &dir : track_dirs()) {
        SCOPED_TRACE(dir);
        load_track_files("@" + dir);
        float world = terrain.world_size;
        // Distance to the nearest of the field's four edges, the field running from 0 to world on
        // both axes. In a field of 2000 the point (300, 1900) has 100, from its z edge. A point
        // outside the field gives a negative number and so fails.
        auto room = [world](float x, float z) { return std::min({x, z, world - x, world - z}); };
        for (int k = 0; k < track_gates.checkpoint_count; k++) {
            const TimingGate &c = track_gates.checkpoints[k];
            // The radius is taken off so that the whole reach of the checkpoint keeps clear, not
            // just its centre. Start gates are measured from their point alone.
            EXPECT_GE(room(c.position[0], c.position[2]) - c.radius, clear) << "checkpoint " << k;
        }
        for (int i = 0; i < track_gates.start_count; i++)
            EXPECT_GE(room(track_gates.start[i].position[0], track_gates.start[i].position[2]), clear)
                << "start gate " << i;
        unload_track_files();
    }
}

// The statues from the track's file within `reach` of a point.
std::vector<const Statue *> statues_near_point(float x, float z, float reach)
{
    std::vector<const Statue *> out;
    // Starts at file_start, so statues from other sources, such as those added outside the file,
    // can't satisfy a check. Height is ignored. The pointers lead into statues.items, so use them
    // before the track is unloaded.
    for (int i = statues.file_start; i < statues.count; i++)
        if (std::hypot(statues.items[i].position[0] - x, statues.items[i].position[2] - z) <= reach)
            out.push_back(&statues.items[i]);
    return out;
}

TEST_F(GameData, BendsAreMarkedAndWalledOnTheirOutside)
{
    for (const CourseDef &def : course_definitions()) {
        SCOPED_TRACE(def.dir);
        // The course is rebuilt from its definition to know where the bends are, then held against
        // the scenery loaded from the generated files. Both use the same x, z coordinates.
        Course course = build_course(def);
        load_track_files("@" + def.dir);
        int bends = 0, walled = 0, marked = 0;
        for (const PathSample &p : course.loop.samples) {
            // The first turn opens on its outside to the start straight coming in.
            float from_join = std::fabs(p.s - course.join_at);
            // The loop closes on itself, so the distance to the join is the shorter way round.
            // With a length of 3000 and the join at 2980, a sample at 10 is 2970 away one way but
            // 30 the other, and is skipped. Samples with a turn under 0.01 count as straight.
            if (std::fabs(p.turn) < 1 / 100.0f || std::min(from_join, course.loop.length - from_join) < 50)
                continue;
            bends++;
            float out = p.turn > 0 ? -1.0f : 1.0f; // the outside: right of a left-hand bend
            // Offsets go along the normal (-tz, tx), whose positive side is the left. A 40 ft wide
            // sample without a berm is probed 20 + 8 = 28 ft out on the outside; a berm of 4 moves
            // that to 36, past its raised edge.
            float off = p.width / 2 + 8 + p.berm * 2;
            // Something a rider who runs wide hits...
            for (const Statue *s : statues_near_point(p.x - p.tz * off * out, p.z + p.tx * off * out, 8))
                if (s->shape) {
                    walled++;
                    break;
                }
            // ...and tape or blocks along the inside edge.
            float in = -(p.width / 2 + 3) * out;
            if (!statues_near_point(p.x - p.tz * in, p.z + p.tx * in, 10).empty())
                marked++;
        }
        // Guards the two ratios below: with no bends found, both would hold without testing
        // anything. The nine tenths are whole-number arithmetic, so 25 bends need 22 marked.
        EXPECT_GT(bends, 20);
        EXPECT_EQ(walled, bends) << "bend samples without hay bales or blocks on their outside";
        EXPECT_GE(marked, bends * 9 / 10) << "bend samples without tape or blocks on their inside";
        if (def.stadium) {
            // A wall all round the floor.
            float m = stadium_floor_margin + 3;
            float x0 = course.box[0] - m, z0 = course.box[1] - m, x1 = course.box[2] + m, z1 = course.box[3] + m;
            float floor = def.base_height;
            // Each step probes one point on each of the four sides. 1/64 is exact in a float, so t
            // lands on 1 and the far corners are included: 65 points a side. The heights are taken
            // above the course's base height, with a quarter foot of slack.
            for (float t = 0; t <= 1; t += 1 / 64.0f)
                for (auto [x, z] : {std::pair{x0 + (x1 - x0) * t, z0}, std::pair{x0 + (x1 - x0) * t, z1},
                                    std::pair{x0, z0 + (z1 - z0) * t}, std::pair{x1, z0 + (z1 - z0) * t}})
                    EXPECT_GE(terrain_height(terrain, x, z) - floor, stadium_wall_height - 0.25f) << x << " " << z;
            // ...and boards end to end in front of it, along every side.
            float b = stadium_floor_margin - stadium_barrier_inset;
            x0 = course.box[0] - b, z0 = course.box[1] - b, x1 = course.box[2] + b, z1 = course.box[3] + b;
            // The probes lie on the line of the boards but span only the course box, so the corner
            // stretches beyond it are not tested. At each one a statue with a shape must have its
            // centre within half a board's length plus 0.5, which neighbouring boards set end to
            // end satisfy.
            for (float t = 0; t <= 1; t += 1 / 256.0f)
                for (auto [x, z] : {std::pair{course.box[0] + (course.box[2] - course.box[0]) * t, z0},
                                    std::pair{course.box[0] + (course.box[2] - course.box[0]) * t, z1},
                                    std::pair{x0, course.box[1] + (course.box[3] - course.box[1]) * t},
                                    std::pair{x1, course.box[1] + (course.box[3] - course.box[1]) * t}}) {
                    bool held = false;
                    for (const Statue *s : statues_near_point(x, z, barrier_length / 2 + 0.5f))
                        held = held || s->shape;
                    EXPECT_TRUE(held) << "a gap in the boards at " << x << " " << z;
                }
        }
        unload_track_files();
    }
}

// Where the start straight runs into the loop the whole gate cuts into the
// first turn: the ground there has no step to ride into (the straight's flat
// floor once met a berm's raised edge in two feet over three).
TEST_F(GameData, TheStartStraightRunsIntoTheLoopWithoutAStep)
{
    const float steepest = 0.5f; // feet of rise per foot, anywhere round the mouth
    for (const CourseDef &def : course_definitions()) {
        SCOPED_TRACE(def.dir);
        Course course = build_course(def);
        load_track_files("@" + def.dir);
        const PathSample &mouth = course.chute.samples.back();
        float reach = mouth.width / 2 + 25, worst = 0, at_x = 0, at_z = 0;
        // A square around the straight's last sample, scanned at one-foot spacing. A 60 ft wide
        // mouth gives a reach of 55, so 110 ft a side. As neighbours are one foot apart, their
        // height difference is the slope itself, and a drop counts like a rise. The steepest place
        // is kept for the failure message.
        for (float x = mouth.x - reach; x <= mouth.x + reach; x += 1)
            for (float z = mouth.z - reach; z <= mouth.z + reach; z += 1) {
                float h = terrain_height(terrain, x, z);
                float rise = std::max(std::fabs(terrain_height(terrain, x + 1, z) - h),
                                      std::fabs(terrain_height(terrain, x, z + 1) - h));
                if (rise > worst)
                    worst = rise, at_x = x, at_z = z;
            }
        EXPECT_LE(worst, steepest) << "at (" << at_x << ", " << at_z << ")";
        unload_track_files();
    }
}

TEST_F(GameData, EveryFileTheCatalogueNamesLoads)
{
    std::set<std::string> models, shapes, textures;
    for (int i = 0; i < bike_model_count(); i++) {
        const BikeModel &b = bike_model_at(i);
        // Each name becomes a std::string, which must not be built from a null pointer, so a
        // catalogue entry has to name a file in each of these fields. Bikes share many parts, and
        // the sets drop the repeats.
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
        // A shape is given back as soon as it is checked. Models are not: they stay in their table
        // until ReleaseTables empties it at the end of the run.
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
    // bones and weights run in parallel, one weight for each bone entry. A bone counts only where
    // its weight is above one half, so one that merely blends in at 0.5 or less is missing from
    // the set and makes the sizes differ.
    for (size_t i = 0; i < p.bones.size(); i++)
        if (p.weights[i] > 0.5f)
            used.insert(p.bones[i]);
    EXPECT_EQ(used.size(), (size_t)rider_bone_count);
    // Farther off the rider is drawn from lighter variants, still skinned
    // on the same bones.
    for (const ModelLevel &l : body->levels) {
        ASSERT_FALSE(l.parts.empty());
        EXPECT_EQ(l.parts[0].bone_count, rider_bone_count);
    }
    EXPECT_TRUE(shown().empty()) << shown().front();
}

// Every level-of-detail variant switches in at its own distance and is
// lighter than the one before it: a variant as heavy as its neighbour costs
// memory for nothing, and one heavier draws more the farther off it is.
TEST_F(GameData, DistantVariantsAreLighter)
{
    struct Case {
        const char *name;
        std::vector<float> distances;
    } cases[] = {
        {"@rider_body.jm", {8, 16, 32, 64, 128}},
        {"@rider_head.jm", {8, 16, 32, 64, 128}},
        {"@front_wheel.jm", {8, 16, 32, 128}},
        {"@yz250fv2014_frame.jm", {8, 16, 32, 64, 128}},
        {"@tape.jm", {64, 128}},
    };
    auto triangles = [](const std::vector<ModelPart> &parts) {
        int n = 0;
        for (const ModelPart &p : parts)
            n += p.triangle_count;
        return n;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model *m = load_model(c.name);
        ASSERT_TRUE(m);
        // Fatal, since the loop uses one index for both lists. The full model is not among the
        // levels: it sits in m->parts and gives the first count to beat.
        ASSERT_EQ(m->levels.size(), c.distances.size());
        int before = triangles(m->parts);
        for (size_t i = 0; i < m->levels.size(); i++) {
            EXPECT_EQ(m->levels[i].distance, c.distances[i]);
            int now = triangles(m->levels[i].parts);
            EXPECT_GT(now, 0);
            // Each variant is compared with the one just before it, not with the full model:
            // counts of 1000, 600 and 600 fail at the last one.
            EXPECT_LT(now, before) << "variant from " << c.distances[i] << " ft";
            before = now;
        }
    }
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
        // The colour of the top left pixel is the marker. is_marker compares four bytes a pixel,
        // which is why the channel count is asserted first.
        const uint8_t *marker = &font.pixels[0];
        auto is_marker = [&](int x, int y) {
            return memcmp(&font.pixels[((size_t)y * font.width + x) * 4], marker, 4) == 0;
        };
        int cells = 0;
        // Starts at 1 because the pixel at 0 is the marker itself. Each further marker on the top
        // row closes one cell, so a font of 10 glyphs has 11 markers there, the corner included.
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
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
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
    // bytes gives an empty string for a file it can't open, so without this check two missing
    // archives would pass as equal.
    EXPECT_FALSE(fresh.empty());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both archives into the test
    // output when they differ.
    EXPECT_TRUE(fresh == bytes(std::string(TRIALTO_BINARY_DIR) + "/zzzz.saf"));
    std::filesystem::remove_all(dir);
}

TEST(DataBuilder, RecipesGiveConsistentCoursesOfTheirKind)
{
    struct Case {
        bool stadium;
        float length;
        int corners, jumps, rhythm, whoops, surface;
        float sand;
    } cases[] = {
        {false, 3500, 8, 3, 1, 1, surface_dirt, 0.3f},     {false, 5200, 14, 6, 2, 2, surface_sand, 0},
        {false, 4200, 6, 2, 0, 3, surface_hardpack, 0.5f}, {true, 1600, 8, 3, 2, 1, surface_hardpack, 0},
        {true, 2200, 12, 5, 4, 2, surface_dirt, 0.2f},
    };
    for (uint32_t seed : {1u, 77u, 31337u})
        for (const Case &c : cases) {
            CourseRecipe r{"generated", "Generated", seed,     c.stadium, c.length, c.corners,
                           c.jumps,     c.rhythm,    c.whoops, c.surface, c.sand};
            SCOPED_TRACE(testing::Message() << "seed " << seed << " length " << c.length);
            CourseDef d = generate_course(r);
            EXPECT_EQ(check_course(d), "");
            EXPECT_EQ(d.stadium, c.stadium);
            EXPECT_EQ(d.track_surface, c.surface);
            Course course = build_course(d);
            // The builder need only come within a quarter of the length asked for: a recipe of
            // 3500 may give a loop from 2625 to 4375.
            EXPECT_NEAR(course.loop.length, c.length, c.length * 0.25f);
            int raised = 0, berms = 0;
            for (const CourseFeature &f : d.features)
                (f.kind == FeatureKind::berm ? berms : raised) += f.kind != FeatureKind::sand;
            EXPECT_GE(raised, 2);
            EXPECT_GE(berms, 4);
            // The same recipe gives the same course.
            CourseDef again = generate_course(r);
            EXPECT_EQ(again.loop.size(), d.loop.size());
            EXPECT_EQ(again.finish_at, d.finish_at);
            EXPECT_EQ(again.features.size(), d.features.size());
        }
}

TEST(DataBuilder, RefusesAnInconsistentCourse)
{
    const CourseDef good = course_definitions()[0];
    // The sound course must pass first; otherwise the messages below could come from a fault it
    // already had. The positions in the cases are chosen to suit this one course, so changing the
    // first definition may mean changing them.
    EXPECT_EQ(check_course(good), "");
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. Each case spoils
        // its own copy of the good course, so the changes do not add up.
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
        {"point near the field's edge", [](CourseDef &d) { d.loop[0].x = 1700; }, "edge of the"},
        {"finish line where the chute joins", [](CourseDef &d) { d.finish_at = 2910; }, "first lap is"},
        {"finish line half a lap on", [](CourseDef &d) { d.finish_at = 100; }, "first lap is"},
        {"narrow first turn", [](CourseDef &d) { d.loop[15].width = 30; }, "first turn"},
    };
    for (const Case &c : cases) {
        CourseDef d = good;
        c.spoil(d);
        std::string problem = check_course(d);
        EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": " << problem;
    }
    CourseDef broken = good;
    broken.features.push_back({FeatureKind::whoops, 5000, 900, 2, 10});
    // build_course ends the process on a bad course, so gtest runs it in a child process and
    // checks there for exit code 1 and this text on stderr.
    EXPECT_EXIT(build_course(broken), ::testing::ExitedWithCode(1), "inconsistent course");
}

} // namespace
