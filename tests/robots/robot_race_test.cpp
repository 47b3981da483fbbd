#include <fstream>
// Robots on the generated default track, headless: with the auto pilot
// installed they leave the grid after the gate drops and ride through the
// first checkpoints on the lines through the gates, without lines learned.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "race/race.h"
#include "robots/auto_pilot.h"
#include "robots/lines.h"
#include "robots/robot.h"
#include "robots/teaching.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "support/game_data_home.h"
#include "track/catalogue.h"
#include "track/gates.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
class RobotsOnGameData : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        home = enter_game_data_home("robots");
        create_physics_world();
        init_robots();
    }
    static void TearDownTestSuite()
    {
        destroy_race_bikes();
        release_race_track();
        destroy_physics_world();
        race_seams = {};
        leave_game_data_home(home);
    }
    void SetUp() override
    {
        if (!game_data_built())
            GTEST_SKIP() << "build the game_data target first";
        ASSERT_GE(scan_tracks(), 1);
        ASSERT_TRUE(select_track("zaroviruru"));
    }
    static std::string home;
};
std::string RobotsOnGameData::home;

// The starter walks out at once and the gate drops half a second later.
void quick_start()
{
    race.starter_tick = race.tick;
    race.start_tick = race.tick + 64;
}

TEST_F(RobotsOnGameData, RobotsLeaveTheGridAndPassTheFirstCheckpoints)
{
    int lineup[slot_count] = {lineup_robot, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    ASSERT_GT(track_gates.checkpoint_count, 3);
    quick_start();
    Vec3 grid = body_position(race.slots[0].bike->bodies[body_frame]);
    int crashes = 0;
    bool was_down = false;
    for (int i = 0; i < 40 * 128 && race.slots[0].gates.position < 4; i++) {
        race_tick();
        bool down = bike_crashed(race.slots[0].bike);
        crashes += down && !was_down;
        was_down = down;
    }
    Bike *b = race.slots[0].bike;
    Vec3 now = body_position(b->bodies[body_frame]);
    RobotRider &r = robot_rider(0);
    EXPECT_GE(race.slots[0].gates.position, 4)
        << "after " << race.tick / 128.0 << " s at " << now.x << " " << now.z << " from " << grid.x << " " << grid.z
        << " speed " << bike_speed(b) << " index " << r.point_index << "/" << robot_points(b).count << " recovery "
        << r.recovery << " crashes " << crashes;
    EXPECT_LE(crashes, 1);
}

// Learned lines go to the player's home directory and come back at the next reset.
TEST_F(RobotsOnGameData, LinesAreSavedPerTrackAndSkillAndReadBack)
{
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 2));
    ASSERT_GT(line_tables.segment_count, 0);
    if (line_count(0) != 0)
        GTEST_SKIP() << "the build ships learned lines for this track; the round trip needs a track without them";
    LinePoint points[3] = {{{1, 2, 3}, 30, 0}, {{1, 2, -5}, -31, 0.1f}, {{1, 2, -13}, 32, 0}};
    store_line(&segment_lines(0)[0], points, 3, 400, 900);
    ASSERT_TRUE(save_lines());
    EXPECT_TRUE(std::filesystem::exists(std::string(roots(0)) + "zaroviruru/lines_expert"));
    EXPECT_FALSE(std::filesystem::exists(std::string(roots(0)) + "zaroviruru/lines_expert.partial"));
    load_lines(0); // another skill: nothing learned there
    EXPECT_EQ(line_count(0), 0);
    load_lines(2);
    ASSERT_EQ(line_count(0), 1);
    EXPECT_EQ(segment_lines(0)[0].learned_two, 900);
    EXPECT_FLOAT_EQ(segment_lines(0)[0].points[1].speed, -31);
    std::filesystem::remove(std::string(roots(0)) + "zaroviruru/lines_expert");
}

// A damaged file on the track leaves the robots riding without lines.
TEST_F(RobotsOnGameData, ADamagedLinesFileIsRefusedAndRobotsStillRide)
{
    std::filesystem::create_directories(std::string(roots(0)) + "zaroviruru");
    std::string path = std::string(roots(0)) + "zaroviruru/lines_novice";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("ct03 3\n\x01\x02 garbage", f);
    fclose(f);
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    EXPECT_EQ(line_count(0), 0);
    quick_start();
    for (int i = 0; i < 10 * 128; i++)
        race_tick();
    EXPECT_GE(race.slots[0].gates.position, 1);
    std::filesystem::remove(path);
}
// A file refused or read only in part is kept as a numbered backup before
// the next save replaces it; a good file is replaced without one.
TEST_F(RobotsOnGameData, ARefusedLinesFileIsKeptBeforeTheNextSave)
{
    std::filesystem::create_directories(std::string(roots(0)) + "zaroviruru");
    std::string path = std::string(roots(0)) + "zaroviruru/lines_novice";
    const std::string damaged = "ct03 3\n\x01\x02 garbage";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(damaged.c_str(), f);
    fclose(f);
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    ASSERT_TRUE(save_lines());
    std::ifstream kept(path + ".~1~", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, damaged) << "the refused file is kept";
    ASSERT_TRUE(save_lines()); // the file is good now: no second backup
    EXPECT_FALSE(std::filesystem::exists(path + ".~2~"));
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".~1~");
}

// A robot lifted far off the course (as if it had crashed behind the bales)
// is put back at the last gate it passed once 8 s have gone by, and races on.
TEST_F(RobotsOnGameData, ARobotStrandedOffTheCourseIsPutBackAtItsLastGate)
{
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    quick_start();
    Bike *bike = race.slots[0].bike;
    for (int i = 0; i < 60 * 128 && race.slots[0].gates.position < 3; i++)
        race_tick();
    ASSERT_GE(race.slots[0].gates.position, 3);
    int position = race.slots[0].gates.position;
    // The far corner of the field, where no course comes.
    float far = terrain.world_size * 0.05f;
    ASSERT_GT(distance_from_course(far, far), 300);
    Vec3 p = body_position(bike->bodies[body_frame]);
    move_bike(bike, far - static_cast<float>(p.x), terrain_height(terrain, far, far) + 3 - static_cast<float>(p.y),
              far - static_cast<float>(p.z));
    int lifted = race.tick, back = -1;
    for (int i = 0; i < 12 * 128 && back < 0; i++) {
        race_tick();
        Vec3 q = body_position(bike->bodies[body_frame]);
        if (distance_from_course(static_cast<float>(q.x), static_cast<float>(q.z)) < 40)
            back = race.tick;
    }
    ASSERT_GE(back, 0) << "still stranded";
    EXPECT_GE(back - lifted, 8 * 128 - 16) << "not before the marshal's time";
    EXPECT_EQ(race.slots[0].gates.position, position) << "no gate is taken away or given";
    for (int i = 0; i < 30 * 128 && race.slots[0].gates.position == position; i++)
        race_tick();
    EXPECT_GT(race.slots[0].gates.position, position) << "it races on";
}

// One stuck before it reached the first gate goes back a little before that
// gate, not to the grid where whatever held it would hold it again.
TEST_F(RobotsOnGameData, ARobotStuckBeforeTheFirstGateIsPutBackBeforeIt)
{
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    quick_start();
    for (int i = 0; i < 65; i++) // the gate drops
        race_tick();
    ASSERT_EQ(race.slots[0].gates.position, 0);
    put_back_on_course(0, "was lifted by the test");
    const TimingGate &first = track_gates.checkpoints[gate_checkpoint(0)];
    Vec3 p = body_position(race.slots[0].bike->bodies[body_frame]);
    double away = std::hypot(p.x - first.position[0], p.z - first.position[2]);
    EXPECT_LT(away, 20);
    double ahead = (first.position[0] - p.x) * first.direction[0] + (first.position[2] - p.z) * first.direction[2];
    EXPECT_GT(ahead, 0) << "before the gate, not past it";
    for (int i = 0; i < 30 * 128 && race.slots[0].gates.position == 0; i++)
        race_tick();
    EXPECT_GE(race.slots[0].gates.position, 1) << "it rides through the first gate";
}

// Wherever it is put back, a robot heads on down the course: the point of its
// line it makes for lies ahead of it, and the line runs on from there the way
// it faces. (A segment's line can start behind the gate; the points joining
// it lead back the way the robot came, and taking one of them sent a robot
// round in circles behind the gate for the rest of the race.)
TEST_F(RobotsOnGameData, ARobotPutBackAtAnyGateMakesForAPointAhead)
{
    for (const char *track : {"zaroviruru", "orvala"}) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(select_track(track));
        int lineup[slot_count] = {lineup_robot};
        ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
        quick_start();
        for (int i = 0; i < 65; i++)
            race_tick();
        Bike *bike = race.slots[0].bike;
        RobotRider &r = robot_rider(0);
        float far = terrain.world_size * 0.05f;
        for (int k = 0; k < track_gates.checkpoint_count; k++) {
            set_gate_position(&race.slots[0].gates, k + 1);
            Vec3 p = body_position(bike->bodies[body_frame]);
            move_bike(bike, far - static_cast<float>(p.x),
                      terrain_height(terrain, far, far) + 3 - static_cast<float>(p.y), far - static_cast<float>(p.z));
            r.off_course_ticks = 8 * 128;
            int lifted = r.lifted_tick;
            for (int i = 0; i < 16 && r.lifted_tick == lifted; i++)
                race_tick();
            ASSERT_NE(r.lifted_tick, lifted) << "gate " << k;
            const BikeArray &a = robot_points(bike);
            ASSERT_LT(r.point_index + 1, a.count) << "gate " << k;
            const LinePoint *line = array_points(a);
            Vec3 at = body_position(bike->bodies[body_frame]);
            Vec3 forward = body_axis(bike->bodies[body_frame], 0, 0, -1);
            const float *target = line[r.point_index].position, *next = line[r.point_index + 1].position;
            EXPECT_GT((target[0] - at.x) * forward.x + (target[2] - at.z) * forward.z, 0) << "gate " << k;
            EXPECT_GT((next[0] - target[0]) * forward.x + (next[2] - target[2]) * forward.z, 0) << "gate " << k;
        }
    }
}

// A teacher (the race runner's --learn) leaves behind the line it rode, at
// least as fast as it was, and goes on teaching after scraping a peg: once
// the bike had touched the ground with more than its wheels, nothing more
// was learned from it for the rest of the race, and most of a course had no
// learned line. (Its own wandering about the line, learned as the line,
// threw the robots that followed it.)
TEST_F(RobotsOnGameData, ATeacherGoesOnTeachingTheLineItRode)
{
    ASSERT_TRUE(select_track("orvala"));
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    allocate_line_tables(); // only the lines through the gates to ride
    robot_teaching = {true, 1.6f};
    quick_start();
    Bike *bike = race.slots[0].bike;
    for (int i = 0; i < 60 * 128 && race.slots[0].gates.position < 3; i++)
        race_tick();
    ASSERT_GE(race.slots[0].gates.position, 3);
    int touched = running_segment_of(race.slots[0].gates.position);
    bike->settled = 1; // a peg on the ground
    std::vector<LinePoint> ridden;
    for (int i = 0; i < 40 * 128; i++) {
        race_tick();
        const RobotRider &r = robot_rider(0);
        if (r.line_speed > 0)
            ridden.push_back({{r.line_position[0], r.line_position[1], r.line_position[2]}, r.line_speed, 0});
    }
    robot_teaching = {};
    int later = 0;
    for (int k = touched + 2; k < line_tables.segment_count; k++) {
        if (line_count(k) == 0)
            continue;
        later++;
        const LineSlot &line = segment_lines(k)[0];
        for (int i = 0; i < line.point_count; i++) {
            const LinePoint &p = line.points[i];
            const LinePoint *on = nullptr;
            for (const LinePoint &q : ridden)
                if (std::hypot(q.position[0] - p.position[0], q.position[2] - p.position[2]) < 0.5)
                    on = &q;
            ASSERT_NE(on, nullptr) << "segment " << k << " point " << i << " lies off the line ridden";
            EXPECT_GE(std::fabs(p.speed), on->speed - 0.5f) << "segment " << k << " point " << i;
        }
    }
    EXPECT_GE(later, 3) << "segments learned after the touch";
}

// Straight points at 45 ft/s every 8 ft from (x0, z0) to (x1, z1), on the ground.
std::vector<LinePoint> straight_line(float x0, float z0, float x1, float z1)
{
    std::vector<LinePoint> line;
    int n = static_cast<int>(std::hypot(x1 - x0, z1 - z0) / 8);
    for (int i = 0; i <= n; i++) {
        float x = x0 + (x1 - x0) * i / n, z = z0 + (z1 - z0) * i / n;
        line.push_back({{x, terrain_height(terrain, x, z) + 1.5f, z}, 45, 0});
    }
    return line;
}

// Ridden by the riders who follow it, a learned line brakes for a jump's
// crest later than for its teacher (up the face the climb slows the bike as
// well), yet crosses the crest itself no faster; into whoops it brakes as
// the lines through the gates do.
TEST_F(RobotsOnGameData, LearnedLinesBrakeLaterUpJumpFacesButNotIntoWhoops)
{
    ASSERT_TRUE(select_track("tarvisko"));
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    struct Case {
        const char *what;
        float x0, z0, x1, z1;
        bool later;
    };
    const Case cases[] = {
        {"over the first jumps of the triple", 640, 341, 470, 341, true},
        {"through the whoops", 312, 420, 312, 612, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LinePoint> line = straight_line(c.x0, c.z0, c.x1, c.z1);
        int n = static_cast<int>(line.size());
        std::vector<LinePoint> taught = kept_over_crests(line.data(), n, false);
        std::vector<LinePoint> ridden = kept_over_crests(line.data(), n, true);
        double most_gained = 0, slowest = 1e9, slowest_ridden = 0;
        for (int i = 0; i < n; i++) {
            EXPECT_GE(ridden[i].speed, taught[i].speed - 1e-3f) << "point " << i;
            most_gained = std::max(most_gained, static_cast<double>(ridden[i].speed - taught[i].speed));
            if (taught[i].speed < slowest)
                slowest = taught[i].speed, slowest_ridden = ridden[i].speed;
        }
        EXPECT_LT(slowest, 30) << "a crest holds the line back";
        EXPECT_NEAR(slowest_ridden, slowest, 1e-3) << "over the crest itself";
        if (c.later)
            EXPECT_GT(most_gained, 4);
        else
            EXPECT_LT(most_gained, 1e-3);
    }
}

// Down whoops the brakes cannot bite between the crests: a learned line
// ridden there brakes gently, and holds near the crests' speed rather than
// rising and falling between them (robots following the sawtooth were
// thrown). On the flat and uphill whoops of the stadium track it brakes as
// before (above).
TEST_F(RobotsOnGameData, LearnedLinesBrakeGentlyDownWhoops)
{
    ASSERT_TRUE(select_track("zaroviruru"));
    int lineup[slot_count] = {lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    std::vector<LinePoint> line = straight_line(760, 1100, 760, 1300);
    int n = static_cast<int>(line.size());
    std::vector<LinePoint> taught = kept_over_crests(line.data(), n, false);
    std::vector<LinePoint> ridden = kept_over_crests(line.data(), n, true);
    int down = 0;
    for (int i = 0; i + 1 < n; i++) {
        float z = line[i].position[2];
        if (z < 1185 || z > 1290) // the whoops fall from z 1185 on
            continue;
        down++;
        double next = ridden[i + 1].speed, most = std::sqrt(next * next + 2 * 5 * 8) + 1e-3;
        EXPECT_LE(ridden[i].speed, most) << "point " << i << " at z " << z;
        if (taught[i].speed < 20) {
            EXPECT_NEAR(ridden[i].speed, taught[i].speed, 1e-3) << "a crest at z " << z;
        }
    }
    EXPECT_GE(down, 10);
}

// Two riders put back at the same gate stand side by side, never one in the
// other (the solver would fling them apart).
TEST_F(RobotsOnGameData, TwoRidersPutBackAtOneGateStandApart)
{
    int lineup[slot_count] = {lineup_robot, lineup_robot};
    ASSERT_TRUE(reset_race(lineup, false, false, 0, 3, 0));
    quick_start();
    for (int i = 0; i < 60 * 128 && std::min(race.slots[0].gates.position, race.slots[1].gates.position) < 2; i++)
        race_tick();
    // Both at the first checkpoint's gate.
    for (int s = 0; s < 2; s++) {
        ASSERT_GE(race.slots[s].gates.position, 2);
        set_gate_position(&race.slots[s].gates, 1);
        put_back_on_course(s, "was lifted by the test");
    }
    Vec3 a = body_position(race.slots[0].bike->bodies[body_frame]);
    Vec3 b = body_position(race.slots[1].bike->bodies[body_frame]);
    EXPECT_GE(std::hypot(a.x - b.x, a.z - b.z), 4.9);
    for (int i = 0; i < 2 * 128; i++)
        race_tick();
    for (int s = 0; s < 2; s++)
        EXPECT_FALSE(bike_crashed(race.slots[s].bike)) << s;
}

// Forty robots on the track's grid for a race of three laps.
::testing::AssertionResult full_gate_on(const std::string &dir)
{
    if (!select_track(dir))
        return ::testing::AssertionFailure() << "no track " << dir;
    int lineup[slot_count] = {};
    for (int i = 0; i < 40; i++)
        lineup[i] = lineup_robot;
    if (!reset_race(lineup, false, false, 0, 3, 0))
        return ::testing::AssertionFailure() << "the race on " << dir << " did not start";
    return ::testing::AssertionSuccess();
}

// A full gate of forty leaves the start on every track with no more than a
// few riders down in the first ten seconds, on the racing lines the game
// ships. (Robots used to swing onto their lines across each other's wheels,
// the row behind a stadium's gate rode into the back wheels of the row in
// front, and robots slowed to a walk in the queue for the first turn fell
// over: 5 to 7 down on three of the tracks.)
TEST_F(RobotsOnGameData, AFullGateLeavesTheStartWithAtMostAFewDown)
{
    race.tick = 0; // the start's draws are seeded from it: not from whichever test ran last
    for (const std::string &dir : std::vector<std::string>(track_catalogue.dirs)) {
        SCOPED_TRACE(dir);
        ASSERT_TRUE(full_gate_on(dir));
        if (line_count(0) == 0) // the figure is for the robots as they ship
            GTEST_SKIP() << "no learned racing lines in this build (sanitizer builds learn none)";
        bool down[slot_count] = {};
        int crashes = 0;
        while (race.tick < race.start_tick + 10 * 128) {
            race_tick();
            for (int i = 0; i < 40; i++) {
                bool now = bike_crashed(race.slots[i].bike);
                crashes += now && !down[i];
                down[i] = now;
            }
        }
        EXPECT_LE(crashes, 4);
    }
}

// How far the nearest other rider's frame is from the slot's.
double nearest_rider(int slot)
{
    Vec3 at = body_position(race.slots[slot].bike->bodies[body_frame]);
    double nearest = 1e30;
    for (int j = 0; j < slot_count; j++)
        if (j != slot && race.slots[j].bike) {
            Vec3 o = body_position(race.slots[j].bike->bodies[body_frame]);
            nearest = std::min(nearest, std::hypot(o.x - at.x, o.z - at.z));
        }
    return nearest;
}

// A full field of forty robots, three laps on every track: long (minutes),
// so it runs only when asked for (--gtest_also_run_disabled_tests). Prints
// per track when the race ended, who finished, the longest time a robot
// spent far off the course, and the crashes in the first ten seconds.
TEST_F(RobotsOnGameData, DISABLED_FortyRobotsRaceThreeLapsOnEveryTrack)
{
    const char *only = std::getenv("ROBOT_RACE_TRACK"); // one track, when named
    std::vector<std::string> dirs = track_catalogue.dirs;
    for (const std::string &dir : dirs) {
        if (only && dir != only)
            continue;
        SCOPED_TRACE(dir);
        ASSERT_TRUE(full_gate_on(dir));
        int start = race.start_tick;
        float off_since[slot_count] = {}, worst_off = 0;
        int worst_slot = -1, start_crashes = 0;
        bool down[slot_count] = {};
        const char *seconds = std::getenv("ROBOT_RACE_SECONDS"); // a shorter look, when given
        int limit = start + (seconds ? atoi(seconds) : 15 * 60) * 128;
        for (; race.tick < limit && !race.results_final;) {
            race_tick();
            if ((race.tick - start) % (30 * 128) == 0) {
                int done = 0, laps = 0, far = 0;
                for (int i = 0; i < 40; i++) {
                    done += race.slots[i].gates.finished != 0;
                    laps = std::max(laps, race.slots[i].gates.position);
                    far += off_since[i] > 10;
                }
                printf("  %s %.0f s: leader at gate position %d, %d finished, %d off the course for 10 s\n",
                       dir.c_str(), (race.tick - start) / 128.0, laps, done, far);
                fflush(stdout);
            }
            for (int i = 0; i < 40; i++) {
                Bike *b = race.slots[i].bike;
                bool crashed = bike_crashed(b);
                if (crashed && !down[i] && race.tick < start + 10 * 128) {
                    start_crashes++;
                    Vec3 q = body_position(b->bodies[body_frame]);
                    printf("  slot %d crashed at %.1f s: (%.0f, %.0f), gate position %d, %.1f ft/s, nearest rider %.1f "
                           "ft\n",
                           i, (race.tick - start) / 128.0, q.x, q.z, race.slots[i].gates.position, bike_speed(b),
                           nearest_rider(i));
                }
                down[i] = crashed;
                Vec3 p = body_position(b->bodies[body_frame]);
                if (race.tick > start && !race.slots[i].gates.finished &&
                    distance_from_course((float)p.x, (float)p.z) > 40) {
                    off_since[i] += 1.0f / 128;
                    if (off_since[i] == 10) // where robots get stranded
                        printf("  slot %d off the course for 10 s at %.0f s: (%.0f, %.0f), %.0f ft off, gate "
                               "position %d, %s, %.1f ft/s\n",
                               i, (race.tick - start) / 128.0, p.x, p.z, distance_from_course((float)p.x, (float)p.z),
                               race.slots[i].gates.position, crashed ? "crashed" : "riding", bike_speed(b));
                    if (off_since[i] > worst_off)
                        worst_off = off_since[i], worst_slot = i;
                } else {
                    off_since[i] = 0;
                }
            }
        }
        int finished = 0;
        for (int i = 0; i < 40; i++) {
            finished += race.slots[i].gates.finished != 0;
            if (race.slots[i].gates.finished)
                continue;
            Bike *b = race.slots[i].bike;
            const RobotRider &r = robot_rider(i);
            Vec3 p = body_position(b->bodies[body_frame]);
            printf("  slot %d not finished: at (%.0f, %.0f), %.0f ft off the course, gate position %d, %.1f ft/s, "
                   "%s, recovery %d, point %d of %d, %.0f s since progress\n",
                   i, p.x, p.z, distance_from_course((float)p.x, (float)p.z), race.slots[i].gates.position,
                   bike_speed(b), bike_crashed(b) ? "crashed" : "riding", r.recovery, r.point_index,
                   robot_points(b).count, (race.tick - r.progress_tick) / 128.0);
        }
        printf("%s: %s after %.1f s, %d of 40 finished, longest off the course %.1f s (slot %d), %d crashes in the "
               "first 10 s\n",
               dir.c_str(), race.results_final ? "over" : "not over", (race.tick - start) / 128.0, finished, worst_off,
               worst_slot, start_crashes);
        fflush(stdout);
        EXPECT_TRUE(race.results_final);
        EXPECT_EQ(finished, 40);
        EXPECT_LE(worst_off, 10);
        EXPECT_LE(start_crashes, 4);
    }
}
} // namespace
