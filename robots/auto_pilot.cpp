// The auto pilot's tick: aids, the index along the points, picking the next
// line, the start sequence, stalls and recovery. Normal riding is in
// auto_pilot_ride.cpp.
#include "robots/auto_pilot.h"

#include <algorithm>
#include <cmath>

#include "race/race.h"
#include "robots/auto_pilot_local.h"
#include "robots/robot.h"
#include "sim/engine.h"
#include "sim/rider.h"
#include "sim/steering.h"
#include "sim/step_body.h"
#include "track/gates.h"

namespace
{
constexpr unsigned robot_aids = aid_wheelie_drive_cut | aid_wheelie_brake_release | aid_front_antilock |
                                aid_rear_antilock | aid_auto_shift | aid_auto_dab;
// Robots put a foot down only at a walk: slowed in the queue for a turn they
// fell over without it, but a dab at speed has them sit through corners.
constexpr float robot_dab_speed = 20;   // ft/s
constexpr double second_row_wait = 1.0; // seconds

double uniform()
{
    return race_random() / 4294967296.0;
}

double clock_seconds(int tick)
{
    return tick * tick_seconds;
}

int second_gear(const Bike *bike)
{
    return gear_count(bike->model) >= 2 ? 1 : 0;
}

// On the grid: feet down, brakes on, clutch pulled, in second gear.
void hold(Bike *bike, float throttle)
{
    set_sit(bike, 1);
    bike->aids &= ~aid_auto_shift;
    set_clutch(bike, 0);
    set_front_brake(bike, 1);
    set_rear_brake(bike, 1);
    set_steer(bike, 0);
    set_gear(bike, second_gear(bike));
    set_throttle(bike, throttle);
}

void launch(Bike *bike, double q)
{
    set_throttle(bike, 1);
    set_sit(bike, static_cast<float>(1 - q));
    set_clutch(bike, static_cast<float>(q));
    set_front_brake(bike, 0);
    set_rear_brake(bike, 0);
    set_steer(bike, 0);
    if (q < 0.75) {
        bike->aids &= ~aid_auto_shift;
        set_gear(bike, second_gear(bike));
    } else {
        bike->aids |= aid_auto_shift;
    }
}

// A robot in a row behind the gate (more riders than gate places) lets the
// rider in front go first: launched together, the quicker of the two ran
// into the other's back wheel, and the riders beside came down with them.
double back_row_wait(const Bike *bike)
{
    int places = track_gates.start_count;
    bool placed_by_server = race.online && bike->slot == race.local_slot && race.start_gate != no_slot;
    int place = placed_by_server ? race.start_gate : bike->slot; // offline the slot is the grid place
    return places > 0 && place >= places ? second_row_wait : 0;
}

// Before the starter walks out the robot blips the throttle now and then;
// after it, it waits, revs against the brakes from its reaction time on, and
// lets the clutch out. True while the start has the controls.
bool start_sequence(Bike *bike, RobotRider &r)
{
    double clock = clock_seconds(race.tick), starter = clock_seconds(race.starter_tick),
           start = clock_seconds(race.start_tick);
    if (clock >= start + 5)
        return false;
    float &v = r.start_value;
    if (v == 0)
        v = static_cast<float>(uniform() * 2);
    if (clock < starter) {
        if (v < 0) {
            hold(bike, 1);
            if (clock > -v)
                v = static_cast<float>(std::min(clock + 2 + 0.5 * uniform(), starter));
        } else {
            hold(bike, 0);
            if (clock > v)
                v = static_cast<float>(-(clock + 0.25 + 0.5 * uniform()));
        }
        return true;
    }
    if (v <= starter)
        v = static_cast<float>(starter + 0.125 + 0.375 * uniform());
    if (v < start) {
        if (clock < v) {
            hold(bike, 0);
            return true;
        }
        const Personality &who = personalities[r.personality];
        v = static_cast<float>(start + who.reaction_min + (who.reaction_max - who.reaction_min) * uniform() +
                               back_row_wait(bike));
    }
    if (clock < v) {
        hold(bike, 1);
        return true;
    }
    if (clock < v + 2) {
        launch(bike, std::clamp(4 * (clock - v), 0.0, 1.0));
        return true;
    }
    return false;
}

// The point at the index comes within reach: move on to the next. A point
// behind a bike that has turned round is not taken as reached.
void advance_index(Bike *bike, RobotRider &r)
{
    BikeArray &a = robot_points(bike);
    if (r.point_index >= a.count)
        return;
    const LinePoint *p = array_points(a);
    Vec3 frame = body_position(bike->bodies[body_frame]);
    const float *at = p[r.point_index].position;
    double d = std::hypot(at[0] - frame.x, at[2] - frame.z);
    if (d >= (r.recovery == 3 ? 30 : 60))
        return;
    if (d > 4 && r.point_index > 0) {
        const float *before = p[r.point_index - 1].position;
        double sx = at[0] - before[0], sz = at[2] - before[2];
        Vec3 forward = body_axis(bike->bodies[body_frame], 0, 0, -1);
        if (std::hypot(sx, sz) > 1 && sx * forward.x + sz * forward.z < 0)
            return;
    }
    r.point_index++;
    r.progress_tick = race.tick;
    if (r.recovery > 0)
        r.recovery--;
    if (r.point_index >= a.count) {
        clear_points(a);
        r.point_index = 0;
    }
}

void stop_here(Bike *bike)
{
    set_throttle(bike, 0);
    set_clutch(bike, 0);
    set_front_brake(bike, 1);
    set_rear_brake(bike, 1);
    set_steer(bike, 0);
    set_sit(bike, 1);
}

// Pulled along by the front wheel towards the point, lifted a little.
void drag_to_point(Bike *bike, Vec3 point)
{
    dBodyID wheel = bike->bodies[body_front_wheel];
    Vec3 to = point - body_position(wheel);
    to.y = 0;
    Vec3 velocity = length(to) > 1e-6 ? normalized(to) * 5 : Vec3{0, 0, 0};
    hold_body(wheel, 2000, velocity);
    dBodyAddForce(bike->bodies[body_frame], 0, 16 * bike->stability.total_mass, 0);
    double bars = dJointGetHingeAngle(bike->joints[joint_steering_head]);
    double rate = dJointGetHingeAngleRate(bike->joints[joint_steering_head]);
    set_steer(bike, static_cast<float>(std::clamp(-(bars + rate) / 4, -1.0, 1.0)));
    set_sit(bike, 1);
    set_clutch(bike, 0);
    set_throttle(bike, 0);
    set_front_brake(bike, 0);
    set_rear_brake(bike, 0);
}

// Slowly back to the point at the index; dragged there after 19 s, and put
// on another point after 40 s without progress.
void recover(Bike *bike, RobotRider &r)
{
    BikeArray &a = robot_points(bike);
    if (race.tick - r.progress_tick > 40 * 128) {
        r.recovery = 3;
        r.point_index = race.tick % a.count;
        r.progress_tick = race.tick;
    }
    Vec3 point = vec3(array_points(a)[r.point_index].position);
    if (race.tick - r.progress_tick > 19 * 128) {
        drag_to_point(bike, point);
        return;
    }
    dBodyID frame = bike->bodies[body_frame];
    double p = line_place(bike, r.point_index);
    int n = static_cast<int>(std::lround(p));
    int jump = jump_ahead(a, n);
    float v = bike_speed(bike), lean = bike_lean_angle(frame);
    set_sit(bike, 0);
    double most;
    if (v >= 20) {
        most = 0.5;
    } else if (v >= 10) {
        most = ((v - 10) / 10 * 2 / 3 + 1.0 / 3) / 2;
    } else {
        most = 1.0 / 6;
        set_sit(bike, 1);
    }
    float target = v < 10 && std::fabs(lean) > 1.0f / 6 ? 5 : 15;
    Vec3 rel = point - body_position(frame);
    double x = dot(rel, body_axis(frame, 1, 0, 0)), f = dot(rel, body_axis(frame, 0, 0, -1));
    double phi = std::fabs(x) <= f ? std::clamp(-x / (2 * f), -most, most) : (x >= 0 ? -most : most);
    if (f < 4 * std::fabs(x) || (jump >= 0 && jump - n <= 8))
        r.recovery = 3;
    double steer = 2 * (roll_rate(bike) - std::clamp(4 * (phi - lean), -4.0, 4.0));
    set_steer(bike, static_cast<float>(std::clamp(steer, -1.0, 1.0)));
    speed_law(bike, v, target);
}

bool robot_finished(int slot)
{
    return race.slots[slot].gates.finished || race.slots[slot].bike->finished;
}
} // namespace

int jump_ahead(const BikeArray &a, int n)
{
    const LinePoint *p = array_points(a);
    for (int k = std::max(n, 0); k <= n + 19 && k + 1 < a.count; k++)
        if (p[k].speed < 0 && p[k + 1].speed < 0)
            return k;
    return -1;
}

double line_place(const Bike *bike, int index)
{
    const BikeArray &a = robot_points(bike);
    if (a.count == 0)
        return 0;
    const LinePoint *p = array_points(a);
    dBodyID frame = bike->bodies[body_frame];
    Vec3 f = body_position(frame), forward = body_axis(frame, 0, 0, -1);
    auto along = [&](int i) { return dot(vec3(p[i].position) - f, forward); };
    int i = std::min(index, a.count) - 1;
    while (i >= 0 && along(i) >= 0)
        i--;
    if (i < 0)
        return 0;
    if (i + 1 >= a.count)
        return a.count - 1;
    double behind = along(i), ahead = along(i + 1);
    double t = ahead - behind > 1e-9 ? std::clamp(-behind / (ahead - behind), 0.0, 1.0) : 0;
    return std::min(i + 1 + t, static_cast<double>(a.count - 1));
}

void speed_law(Bike *bike, float v, float target)
{
    bool crashed = bike_crashed(bike);
    if (bike->wheels[wheel_rear].load > 0) {
        if (v < target) {
            set_throttle(bike, crashed ? 0 : std::min(target - v, 1.0f));
            set_front_brake(bike, 0);
            set_rear_brake(bike, 0);
        } else {
            set_throttle(bike, 0);
            set_front_brake(bike, std::clamp(v - target, 0.0f, 1.0f));
            set_rear_brake(bike, std::clamp(v - target, 0.0f, 1.0f));
        }
        float clutch = 1;
        if (bike->controls.gear == 0)
            clutch = std::clamp((engine_rpm(bike) - (bike->model.shift_down_rpm - 1000)) / 1000, 0.0f, 1.0f);
        set_clutch(bike, clutch);
        return;
    }
    set_front_brake(bike, 0);
    set_rear_brake(bike, 0);
    dBodyID frame = bike->bodies[body_frame];
    dVector3 w;
    Vec3 spin = body_angular_velocity(frame);
    dBodyVectorFromWorld(frame, spin.x, spin.y, spin.z, w);
    double pitch = w[0]; // negative: nose going down
    double front = dBodyGetPosition(bike->bodies[body_front_wheel])[1];
    double rear = dBodyGetPosition(bike->bodies[body_rear_wheel])[1];
    if (pitch < -pi / 4 || (rear > front && pitch < 0)) {
        // Throttle in the air lifts the nose.
        set_throttle(bike, crashed ? 0 : 1);
        set_clutch(bike, 0.125f);
    } else {
        set_throttle(bike, 0);
        if (front > rear + 1 && pitch >= -pi / 8) {
            set_clutch(bike, 0);
            set_rear_brake(bike, 1); // the rear brake brings the nose down
        } else {
            set_clutch(bike, 0.125f);
        }
    }
}

void auto_pilot(int slot)
{
    Bike *bike = race.slots[slot].bike;
    if (!bike)
        return;
    RobotRider &r = robot_rider(slot);
    if (r.personality == 0)
        return;
    r.line_speed = 0; // until it rides its line this tick
    marshal_robot(slot);
    bike->aids |= robot_aids;
    bike->stability.max_dab_speed = robot_dab_speed;
    advance_index(bike, r);
    BikeArray &a = robot_points(bike);
    bool finished = robot_finished(slot);
    if (!finished && r.point_index >= a.count - 10)
        pick_and_join(slot);
    if (finished && r.finish_points == 0)
        r.finish_points = std::max(1, a.count - r.point_index);
    if (r.point_index >= a.count) {
        stop_here(bike);
        return;
    }
    if (start_sequence(bike, r))
        return;
    if (r.recovery > 0) {
        recover(bike, r);
        return;
    }
    if (race.tick - r.progress_tick > 3 * 128) {
        r.recovery = 3; // stalled
        return;
    }
    set_sit(bike, 0);
    ride_line(bike, r);
}
