// The auto pilot's rules on one bike: the speed law, stopping without
// points, the start sequence on the grid, stalls, and the racing-line point
// ahead that the rider model turns a fallen bike towards.
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

#include "robot_fixture.h"
#include "robots/auto_pilot.h"
#include "robots/teaching.h"
#include "sim/engine.h"
#include "sim/step_body.h"

namespace
{
class AutoPilot : public RobotSlot
{
  protected:
    // The robot at (x, 0) rides down -z at `velocity` on a straight line of
    // points at x = 0, `step` apart, whose speed is `line_speed`, its index
    // at the second.
    RobotRider &on_straight_line(float x, float velocity, float line_speed, float step = 10)
    {
        RobotRider &r = robot_rider(slot);
        place(x, 0);
        for (dBodyID b : bike->bodies)
            dBodySetLinearVel(b, 0, 0, -velocity);
        BikeArray &a = robot_points(bike);
        clear_points(a);
        for (const LinePoint &p : straight_line(0, 0, 20, step, line_speed))
            push_point(a, p);
        r.next_segment = 1;
        r.point_index = 1;
        r.progress_tick = race.tick;
        return r;
    }
    // One tick of riding past the first checkpoint with both wheels down:
    // the steering lock (degrees) the robot then allows itself, which grows
    // with the turn it asks for.
    float ride_a_tick()
    {
        race.slots[slot].gates.position = 1;
        bike->wheels[wheel_rear].load = 0.1f;
        bike->wheels[wheel_front].load = 0.1f;
        auto_pilot(slot);
        return bike->stability.restricted_lock_angle * 180 / std::numbers::pi_v<float>;
    }
};

struct SpeedCase {
    float v, target;
    float throttle, brake;
};

TEST_F(AutoPilot, SpeedLawOnTheGround)
{
    const SpeedCase cases[] = {{20, 25, 1, 0}, {24.5f, 25, 0.5f, 0}, {25.5f, 25, 0, 0.5f}, {40, 25, 0, 1}};
    for (const SpeedCase &c : cases) {
        bike->wheels[wheel_rear].load = 0.1f;
        bike->controls.gear = 2;
        speed_law(bike, c.v, c.target);
        EXPECT_FLOAT_EQ(bike->controls.throttle, c.throttle) << c.v;
        EXPECT_FLOAT_EQ(bike->controls.front_brake, c.brake) << c.v;
        EXPECT_FLOAT_EQ(bike->controls.rear_brake, c.brake) << c.v;
        EXPECT_FLOAT_EQ(bike->controls.clutch, 1) << c.v;
    }
}

TEST_F(AutoPilot, InFirstGearTheClutchSlipsUpToTheDownshiftSpeed)
{
    bike->wheels[wheel_rear].load = 0.1f;
    bike->controls.gear = 0;
    float down = bike->model.shift_down_rpm;
    const float rpm[] = {down - 1500, down - 500, down + 100};
    const float clutch[] = {0, 0.5f, 1};
    for (int i = 0; i < 3; i++) {
        bike->drive.engine_speed = rpm[i] / rad_per_s_to_rpm;
        speed_law(bike, 10, 20);
        EXPECT_NEAR(bike->controls.clutch, clutch[i], 1e-3) << rpm[i];
    }
}

TEST_F(AutoPilot, WithNoPointsTheRobotStopsWithBothBrakes)
{
    no_track(); // no gates: nothing to pick
    race.tick = 100 * 128;
    bike->controls.throttle = 1;
    auto_pilot(slot);
    EXPECT_EQ(bike->controls.throttle, 0);
    EXPECT_EQ(bike->controls.front_brake, 1);
    EXPECT_EQ(bike->controls.rear_brake, 1);
    EXPECT_EQ(bike->controls.clutch, 0);
}

// Before the starter walks out the robot holds in second gear with the
// brakes on, blipping the throttle for 0.25 to 0.75 s after 2 to 2.5 s idle.
TEST_F(AutoPilot, OnTheGridTheRobotBlipsTheThrottleAgainstTheBrakes)
{
    race.starter_tick = 60 * 128;
    race.start_tick = 70 * 128;
    int burst = 0, idle = 0, bursts = 0;
    bool was_open = false;
    for (race.tick = 0; race.tick < 50 * 128; race.tick++) {
        auto_pilot(slot);
        ASSERT_EQ(bike->controls.front_brake, 1);
        ASSERT_EQ(bike->controls.gear, 1);
        bool open = bike->controls.throttle > 0;
        if (open && !was_open) {
            if (bursts > 0) {
                EXPECT_TRUE(idle >= 2 * 128 - 1 && idle <= 2.5 * 128 + 1) << idle;
            }
            bursts++, burst = 0;
        }
        if (!open && was_open) {
            EXPECT_TRUE(burst >= 0.25 * 128 - 1 && burst <= 0.75 * 128 + 1) << burst;
        }
        if (!open && was_open)
            idle = 0;
        (open ? burst : idle)++;
        was_open = open;
    }
    EXPECT_GE(bursts, 15);
}

TEST_F(AutoPilot, TheClutchComesOutWithinTheReactionTimeAfterTheDrop)
{
    race.starter_tick = 0;
    race.start_tick = 3 * 128;
    robot_rider(slot).personality = 1; // reaction 0.2 to 0.4 s
    int first_engaged = -1, fully = -1;
    for (race.tick = 0; race.tick < 5 * 128 && fully < 0; race.tick++) {
        auto_pilot(slot);
        if (first_engaged < 0 && bike->controls.clutch > 0)
            first_engaged = race.tick;
        if (fully < 0 && bike->controls.clutch >= 1)
            fully = race.tick;
    }
    int after = first_engaged - race.start_tick;
    EXPECT_GE(after, 0.2 * 128);
    EXPECT_LE(after, 0.4 * 128 + 1);
    EXPECT_LE(fully - first_engaged, 0.25 * 128 + 1);
}

TEST_F(AutoPilot, ARobotThatDoesNotAdvanceForThreeSecondsRecovers)
{
    race.start_tick = 0;
    race.tick = 40 * 128; // long after the start
    RobotRider &r = robot_rider(slot);
    auto line = straight_line(0, -500, 50);
    for (const LinePoint &p : line)
        push_point(robot_points(bike), p);
    r.next_segment = 1;
    r.progress_tick = race.tick - 3 * 128 - 1;
    auto_pilot(slot);
    EXPECT_EQ(r.recovery, 3);
}

TEST_F(AutoPilot, ThePointAheadOfARobotIsTheOneAtItsIndex)
{
    RobotRider &r = robot_rider(slot);
    float out[3];
    EXPECT_FALSE(line_point_ahead(bike, 0, out)); // no points yet
    auto line = straight_line(1, 0, 8);
    for (const LinePoint &p : line)
        push_point(robot_points(bike), p);
    r.point_index = 3;
    ASSERT_TRUE(line_point_ahead(bike, 0, out));
    EXPECT_FLOAT_EQ(out[2], -30);
    r.point_index = -2; // counts as 0
    ASSERT_TRUE(line_point_ahead(bike, 0, out));
    EXPECT_FLOAT_EQ(out[2], 0);
    r.point_index = 8; // past the end: the next gate instead
    EXPECT_FALSE(line_point_ahead(bike, 0, out));
}

// A player's bike looks at the fastest line of his segment.
TEST_F(AutoPilot, ThePointAheadOfARiderIsFourPastTheNearestOnTheFastestLine)
{
    race.slots[slot].kind = slot_local;
    robot_rider(slot);
    float out[3];
    EXPECT_FALSE(line_point_ahead(bike, 0, out)); // nothing learned
    auto slow = straight_line(50, 0, 10), fast = straight_line(0, 0, 10), next = straight_line(0, -100, 10);
    store_line(&segment_lines(0)[0], slow.data(), 10, 900, 1800);
    store_line(&segment_lines(0)[4], fast.data(), 10, 600, 1800);
    store_line(&segment_lines(1)[2], next.data(), 10, 700, 1800);
    place(0, -20);
    Vec3 frame = body_position(bike->bodies[body_frame]);
    ASSERT_TRUE(line_point_ahead(bike, 0, out));
    EXPECT_FLOAT_EQ(out[0], 0); // on the fast line
    int nearest = static_cast<int>(std::lround(-frame.z / 10));
    EXPECT_FLOAT_EQ(out[2], -10.0f * (nearest + 4));

    place(0, -80); // near the end: the next segment's line carries on
    ASSERT_TRUE(line_point_ahead(bike, 0, out));
    EXPECT_LT(out[2], -90);
    EXPECT_FALSE(line_point_ahead(bike, 2, out)); // looking too far ahead
}

// A segment's lines may start behind where the robot's points end (the
// stretch across the finish line starting at another gate on the first lap
// than on the laps after): the robot joins them ahead, never turned back
// into the riders behind him.
TEST_F(AutoPilot, ANewLineIsJoinedAheadOfWhereThePointsEnd)
{
    struct Case {
        float line_starts_at; // z; the points followed end at z = -90, heading -z
        int points_joined;
    };
    for (Case c : {Case{-100, 10}, Case{-90, 9}, Case{-50, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.line_starts_at);
        RobotRider &r = robot_rider(slot);
        BikeArray &a = robot_points(bike);
        clear_points(a);
        for (const LinePoint &p : straight_line(0, 0, 10))
            push_point(a, p);
        clear_line(&segment_lines(1)[0]);
        auto line = straight_line(0, c.line_starts_at, 10);
        store_line(&segment_lines(1)[0], line.data(), 10, 600, 1800);
        r.next_segment = 1;
        r.point_index = 5;
        pick_and_join(slot);
        EXPECT_EQ(a.count, 10 + c.points_joined);
        const LinePoint *p = array_points(a);
        for (int i = 1; i < a.count; i++)
            EXPECT_LT(p[i].position[2], p[i - 1].position[2]) << "point " << i;
    }
}
// A robot that opened the throttle in the air to lift the nose and lands
// faster than its line shuts the throttle at once; otherwise, and while
// lines are learned, the throttle closes gently.
TEST_F(AutoPilot, ALandingOverTheLinesSpeedShutsTheThrottleOpenedInTheAir)
{
    struct Case {
        bool opened_in_air, learning;
        float throttle;
    };
    const float gently = 1 - 1.0f / 32;
    for (Case c : {Case{true, false, 0}, Case{false, false, gently}, Case{true, true, gently}}) {
        SCOPED_TRACE(testing::Message() << "opened in the air " << c.opened_in_air << ", learning " << c.learning);
        robot_teaching.on = c.learning;
        race.tick = 40 * 128; // long after the start
        RobotRider &r = on_straight_line(0, 60, 20);
        r.previous_throttle = 1;
        r.air_throttle = c.opened_in_air;
        bike->wheels[wheel_rear].load = 0.1f; // back on the ground
        auto_pilot(slot);
        robot_teaching.on = false;
        EXPECT_FLOAT_EQ(bike->controls.throttle, c.throttle);
        if (!c.learning) {
            EXPECT_FALSE(r.air_throttle) << "a flight ends with the landing";
        }
    }
}

// A robot whose front wheel leaves the ground while it leans (the throttle
// lifting it over a rise out of a turn) shuts the throttle; with the front
// down, upright, or while lines are learned, it rides on at full throttle.
TEST_F(AutoPilot, AFrontWheelUpInALeanShutsTheThrottle)
{
    struct Case {
        float front_load, lean;
        bool learning;
        bool shut;
    };
    const Case cases[] = {
        {0, 0.8f, false, true},  {0, -0.8f, false, true}, {0.1f, 0.8f, false, false},
        {0, 0.4f, false, false}, {0, 0.8f, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "front load " << c.front_load << ", lean " << c.lean << ", learning "
                                        << c.learning);
        robot_teaching.on = c.learning;
        race.tick = 40 * 128; // long after the start
        RobotRider &r = on_straight_line(0, 20, 60);
        dMatrix3 lean;
        dRFromAxisAndAngle(lean, 0, 0, 1, c.lean);
        dBodySetRotation(bike->bodies[body_frame], lean);
        ASSERT_NEAR(std::fabs(bike_lean_angle(bike->bodies[body_frame])), std::fabs(c.lean), 1e-3);
        r.previous_throttle = 1;
        r.air_throttle = false;
        bike->wheels[wheel_rear].load = 0.1f;
        bike->wheels[wheel_front].load = c.front_load;
        auto_pilot(slot);
        robot_teaching.on = false;
        if (c.shut)
            EXPECT_EQ(bike->controls.throttle, 0);
        else
            EXPECT_GT(bike->controls.throttle, 0.9f);
    }
}

// Past the first checkpoint a robot still rides its lane beside the line for
// the first seconds, rather than swinging across onto the line at speed; the
// lane closes later, and teachers ride their line.
TEST_F(AutoPilot, PastTheFirstCheckpointTheRobotKeepsToItsLaneAtFirst)
{
    struct Case {
        double seconds;
        bool learning;
        bool straight_on;
    };
    for (Case c : {Case{5, false, true}, Case{20, false, false}, Case{5, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s into the race, learning " << c.learning);
        robot_teaching.on = c.learning;
        race.tick = static_cast<int>(c.seconds * 128);
        RobotRider &r = on_straight_line(10, 30, 30); // 10 ft to the right of the line
        r.lane = 10;
        r.lane_set = true;
        float lock = ride_a_tick();
        robot_teaching.on = false;
        if (c.straight_on)
            EXPECT_LT(lock, 1.5f);
        else
            EXPECT_GT(lock, 3);
    }
}

// Where a teacher was held up its points bunch to a few feet apart; a robot
// aims past such a stretch by its speed rather than two points down it,
// which asked for a hard lean towards a spot by its front wheel. Teachers
// aim as they always did.
TEST_F(AutoPilot, ARobotAimsPastPointsBunchedCloseTogether)
{
    struct Case {
        float step; // feet between the line's points
        bool learning;
        bool steady;
    };
    for (Case c : {Case{2, false, true}, Case{2, true, false}, Case{10, false, true}}) {
        SCOPED_TRACE(testing::Message() << "points " << c.step << " ft apart, learning " << c.learning);
        robot_teaching.on = c.learning;
        race.tick = 20 * 128;                                     // the start lanes long closed
        on_straight_line(0.25f, 50, 50, c.step).lane_set = false; // just right of the line
        float lock = ride_a_tick();
        robot_teaching.on = false;
        if (c.steady)
            EXPECT_LT(lock, 3);
        else
            EXPECT_GT(lock, 3);
    }
}

// A rider down on the line ahead, round a turn where the robot's own
// heading would not find him, is come up to slowly: no faster than braking
// in a lean stops the robot short of him. Not for one beside the line, one
// behind, one riding on, or while lines are learned.
TEST_F(AutoPilot, ARiderDownOnTheLineAheadIsComeUpToSlowly)
{
    struct Case {
        float x, z, speed; // the other rider's place and speed, down -z
        bool learning;
        bool braking;
    };
    const Case cases[] = {
        {0, -100, 0, false, true},   {20, -100, 0, false, false}, {0, 4, 0, false, false},
        {0, -100, 40, false, false}, {0, -100, 0, true, false},
    };
    constexpr int other_slot = slot + 1;
    Bike *other = create_bike(default_bike, other_slot, "7", nullptr, nullptr, nullptr, nullptr);
    race.slots[other_slot].bike = other;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rider at (" << c.x << ", " << c.z << ") at " << c.speed
                                        << " ft/s, learning " << c.learning);
        robot_teaching.on = c.learning;
        race.tick = 40 * 128; // long after the start
        reset_bike(other);
        move_bike(other, c.x, 0, c.z);
        for (dBodyID b : other->bodies)
            dBodySetLinearVel(b, 0, 0, -c.speed);
        on_straight_line(0, 55, 60);
        ride_a_tick();
        robot_teaching.on = false;
        if (c.braking) {
            EXPECT_EQ(bike->controls.throttle, 0);
            EXPECT_GT(bike->controls.front_brake, 0);
        } else {
            EXPECT_GT(bike->controls.throttle, 0.5f);
        }
    }
    race.slots[other_slot] = {};
    destroy_bike(other);
}
} // namespace
