/*
 * Turns the rider's commands into controls and into forces on the bike, and moves his feet. The
 * setters hold each control in range; rider_holding_springs ties his body to the frame;
 * dab_and_back_up and dab_support handle slow riding, holding, walking back and righting the bike.
 * They share the controls: dab_support does nothing for a mounted rider whose sit is zero, so
 * dab_and_back_up, which can raise it, must run first to count in the same tick. move_foot_points
 * lowers the dab value that dab_support raises.
 */
#include "sim/rider.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/rider_controls.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/engine.h"
#include "sim/figure.h"
#include "sim/steering.h"
#include "sim/step_body.h"
#include "track/gates.h"
#include "track/terrain.h"

// Hooks into the race. Each is tested before it is called, so the code also runs with none
// installed.
RiderRaceSeams rider_race_seams;

static constexpr double pi = M_PI;
static constexpr float tick = static_cast<float>(tick_seconds);

void set_steer(Bike *bike, float v)
{
    bike->controls.steer = std::clamp(v, -1.0f, 1.0f);
}
void set_throttle(Bike *bike, float v)
{
    // A crashed rider gets zero for throttle, sit, back_up and lean, while steering, clutch and
    // brakes are still taken.
    bike->controls.throttle = bike_crashed(bike) ? 0 : std::clamp(v, 0.0f, 1.0f);
}
void set_clutch(Bike *bike, float v)
{
    bike->controls.clutch = std::clamp(v, 0.0f, 1.0f);
}
void set_front_brake(Bike *bike, float v)
{
    bike->controls.front_brake = std::clamp(v, 0.0f, 1.0f);
}
void set_rear_brake(Bike *bike, float v)
{
    bike->controls.rear_brake = std::clamp(v, 0.0f, 1.0f);
}
void set_sit(Bike *bike, float v)
{
    bike->controls.sit = bike_crashed(bike) ? 0 : std::clamp(v, 0.0f, 1.0f);
}
void set_back_up(Bike *bike, float v)
{
    bike->controls.back_up = bike_crashed(bike) ? 0 : std::clamp(v, 0.0f, 1.0f);
}
void set_lean(Bike *bike, float v)
{
    bike->controls.lean = bike_crashed(bike) ? 0 : std::clamp(v, -1.0f, 1.0f);
}

void apply_rider_command(Bike *bike, const RiderCommand &c)
{
    set_steer(bike, c.steer);
    set_front_brake(bike, c.front_brake);
    set_rear_brake(bike, c.rear_brake);
    set_throttle(bike, c.throttle);
    set_sit(bike, c.sit);
    set_back_up(bike, c.back_up);
    set_lean(bike, c.lean);
    set_clutch(bike, c.clutch_engagement);
    shift_gear(bike, c.shift);
}

// Holds the rider with two one-sided spring contacts, along the frame's z and y axes. Each normal
// is flipped to the side of the error, so the pair pushes and pulls.
void rider_holding_springs(Bike *bike)
{
    const BikeModel &m = bike->model;
    const SuspensionSetup &k = bike->suspension;
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    Vec3 y = body_axis(frame, 0, 1, 0), z = body_axis(frame, 0, 0, 1);
    Vec3 rest = body_point(frame, model_offset(m.rider_position, m.frame_position));
    Vec3 at = body_position(rider);
    Vec3 d = rest - at;
    double a = dot(d, z), b = dot(d, y);
    // Stiffness and damping scale with his mass, so riders of different weight move alike; a mass
    // of 4.6875 gives a factor of 1.
    double s = m.rider_mass / 4.6875;
    double sit = bike->controls.sit;

    // The wanted fore-and-aft place depends on his height as well as on lean. lean_towards in the
    // replay code inverts this sum, so the two must change together.
    double t = clampd((0.5 * sit + 0.5) * b - bike->controls.lean, -0.75, 0.75);
    double e1 = a - t;
    // Past the end of his travel the rider meets a stiff stop.
    double kp, kd;
    if (a < -0.75 || a >= 0.75) {
        kp = kd = 2500 * s;
    } else {
        // Stiffness rises with the error, so large leans are pulled in harder. Damping is left to
        // the mount joint below.
        kp = (100 * std::fabs(e1) + 600 * k.rider_forward_spring) * s;
        kd = 0;
    }
    if (kp > 0)
        add_spring_contact(rider, frame, at, e1 >= 0 ? z : -z, std::fabs(e1), kp, kd);

    // He stands 0.125 ft above his rest point and sits 0.375 ft below it.
    double e2 = b + 0.125 - 0.5 * sit;
    if (b > 0.5 || b < -0.75) {
        kp = kd = 2500 * s;
    } else {
        kp = 400 * k.rider_vertical_spring * s;
        kd = 100 * k.rider_vertical_damping * s;
    }
    if (kp + kd > 0)
        add_spring_contact(rider, frame, at, e2 >= 0 ? y : -y, std::fabs(e2), kp, kd);

    dJointID mount = bike->joints[joint_rider_mount];
    // With an error reduction of 0 and a softness of 1 over the damping, the ODE suspension axis
    // is a pure damper without spring. The 5 keeps the divisor above zero when the damping setting
    // is 0.
    dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
    dJointSetHinge2Param(mount, dParamSuspensionCFM, 1 / ((30 * k.rider_forward_damping + 5) * s));
}

void hold_body(dBodyID body, double strength, Vec3 target)
{
    // Differences below 0.25 are left alone, so a resting body is not shaken. The force reaches
    // full strength at 1.5; at 0.875 it is half. Height counts in the difference, but the push is
    // horizontal.
    Vec3 u = body_velocity(body) - target;
    double l = length(u);
    if (l < 0.25)
        return;
    double g = clampd((l - 0.25) * 0.8, 0, 1);
    Vec3 f = u * (-strength * g / l);
    dBodyAddForce(body, f.x, 0, f.z);
}

static bool both_wheels_down(const Bike *bike)
{
    return bike->wheels[wheel_front].load > 0 && bike->wheels[wheel_rear].load > 0;
}

static void dab_when_stopped(Bike *bike, float v, float lean)
{
    BikeControls &c = bike->controls;
    float D = bike->stability.max_dab_speed;
    if (v > D)
        return;
    // Between 15 and 30 the bike must already lean, and more so with speed: at 22.5 the threshold
    // is 22.5 degrees.
    if (v > 15 && std::fabs(lean) < pi / 4 * std::clamp((v - 15) / 15, 0.0f, 1.0f))
        return;
    bool idle = c.throttle == 0 || c.clutch == 0;
    if (!(idle || v < 5 || std::fabs(lean) > pi / 16))
        return;
    // Sitting down grows as the bike slows, from 0 at the dab limit to 1 at rest, and never lowers
    // what the rider asked for. With a limit of 20, speed 5 gives 0.75.
    c.sit = bike_crashed(bike) ? 0 : std::max(std::clamp((v - D) / (0 - D), 0.0f, 1.0f), c.sit);
    if (v < 5 && idle && both_wheels_down(bike)) {
        c.front_brake = c.rear_brake = 1;
        hold_body(bike->bodies[body_frame], 1000, {0, 0, 0});
    }
}

// The rider walks the bike backwards in steps, one pulse a second.
static void walk_backwards(Bike *bike, int tick_now, int start_tick)
{
    // A smooth pulse over 128 ticks: zero at both ends, 1 in the middle.
    double p = (1 - std::cos((tick_now % 128) * 2 * pi / 127)) / 2;
    // Started at tick 200, the push waits for tick 256, where a new pulse begins from zero, and
    // does not cut in halfway. The mask lets the first 128 ticks of every 512 through without
    // waiting.
    int first_step = (start_tick + 128) / 128 * 128;
    if (tick_now < first_step && (tick_now & 384) != 0)
        p = 0;
    bike->controls.sit = bike_crashed(bike) ? 0 : 1;
    dBodyID frame = bike->bodies[body_frame];
    // The z axis points backwards, so the frame is driven back at up to 4, and the steering turns
    // it by up to a quarter turn a second.
    hold_body(frame, 2000, body_axis(frame, 0, 0, 1) * (4 * p));
    add_axis_motor(frame, {0, 1, 0}, -bike->controls.steer * p * pi / 2, 2000);
}

void dab_and_back_up(Bike *bike, int tick_now, int start_tick)
{
    float v = bike_speed(bike);
    float lean = bike_lean_angle(bike->bodies[body_frame]);
    // Walking back works only below speed 5. It excludes dab_when_stopped, whose brakes would hold
    // the bike still.
    if (bike->controls.back_up <= 0 || v >= 5) {
        if (bike->aids & aid_auto_dab)
            dab_when_stopped(bike, v, lean);
    } else {
        walk_backwards(bike, tick_now, start_tick);
    }
}

static Vec3 next_gate_point(const Bike *bike)
{
    const TrackGates &g = track_gates;
    // Without gates or a race the bike's own position is returned, so callers always get a point.
    if (g.checkpoint_count == 0 || !rider_race_seams.gate_position)
        return body_position(bike->bodies[body_frame]);
    const TimingGate &c = g.checkpoints[gate_checkpoint(rider_race_seams.gate_position(bike))];
    return vec3(c.position);
}

Vec3 racing_line_point(const Bike *bike, int look_ahead)
{
    Vec3 p;
    if (rider_race_seams.line_point && rider_race_seams.line_point(bike, look_ahead, &p))
        return p;
    return next_gate_point(bike);
}

// Turns the fallen bike about the vertical towards the way ahead at a quarter
// turn per second. False when the support torque is to be left out this tick.
static bool realign(Bike *bike)
{
    dBodyID frame = bike->bodies[body_frame];
    Vec3 z = body_axis(frame, 0, 0, 1);
    z.y = 0;
    // With its z axis almost vertical the bike has no heading to correct, so the support torque
    // goes ahead.
    if (z.x * z.x + z.z * z.z <= 1.0 / 1024)
        return true;
    z = normalized(z);
    Vec3 q = racing_line_point(bike, 0) - body_position(frame);
    // a is measured along the backward axis, so a negative value means the target lies ahead; c is
    // the distance to the side.
    double a = q.x * z.x + q.z * z.z, c = q.x * z.z - q.z * z.x;
    double mass = bike->stability.total_mass;
    double velocity = c >= 0 ? -pi / 2 : pi / 2;
    // This covers about 14 degrees to either side. The torque starts at its full value there and
    // falls to zero straight ahead: with c = 1 and a = -10 it is 0.4 of it.
    if (a < 0 && std::fabs(c) < -a / 4) {
        // Nearly pointing at it: the torque fades out.
        add_axis_motor(frame, {0, 1, 0}, velocity, 320 * mass * 4 * std::fabs(c) / std::fabs(a));
        return true;
    }
    add_axis_motor(frame, {0, 1, 0}, velocity, 320 * mass);
    // Each loaded wheel is pushed up with the weight of the whole bike, which takes load off the
    // tyres while it turns.
    for (int w = wheel_front; w <= wheel_rear; w++)
        if (bike->wheels[w].load > 0)
            dBodyAddForce(bike->bodies[w == wheel_front ? body_front_wheel : body_rear_wheel], 0, 32 * mass, 0);
    return false;
}

static bool wants_realign(Bike *bike, float lean)
{
    float a = std::fabs(lean);
    // Between 22.5 and 63 degrees of lean.
    if (!(a > pi / 8 && a < 1.0995574f))
        return false;
    if (!rider_race_seams.race_running || !rider_race_seams.race_running())
        return false;
    if (!rider_race_seams.gate_position || rider_race_seams.gate_position(bike) <= 0)
        return false;
    if (bike->finished || (rider_race_seams.finished && rider_race_seams.finished(bike)))
        return false;
    return (bike->aids & aid_realign) && bike->controls.back_up <= 0.125f;
}

static double support_torque(const Bike *bike, float lean, float v)
{
    double r = roll_rate(bike);
    // The wanted roll rate is back towards upright, and shrinks within 11.25 degrees of it so that
    // the bike does not swing over.
    double target = lean >= 0 ? -pi / 8 : pi / 8;
    double al = std::fabs(lean);
    if (al < pi / 16)
        target = al * target * 16 / pi;
    double tau = 0;
    // The torque acts only while the bike rolls back more slowly than wanted. Its sign is opposite
    // to that of the roll rate.
    if (target > 0 && target > r)
        tau = -400;
    else if (target < 0 && target < r)
        tau = 400;
    // Fades to nothing when upright: a lean of pi/64 leaves 200 of the 400.
    if (al < pi / 32)
        tau = al * tau * 32 / pi;
    const BikeControls &c = bike->controls;
    if (c.back_up >= 0.125f && v <= 5)
        return tau;
    // Slow riders may lean little before the support takes over fully;
    // steering into the lean lets the bike go down on purpose.
    double D = bike->stability.max_dab_speed, lim = bike->stability.roll_limit_angle, L;
    if (v * v >= D * D)
        L = 2 * pi;
    else if (v <= 15)
        L = (1 - std::pow(1 - clampd(v * v / (D * D), 0, 1), 32)) * lim;
    else
        L = lim + (2 * pi - lim) * clampd((v * v - 225) / (D * D - 225), 0, 1);
    L *= 1.25;
    double steer = target >= 0 ? -c.steer : c.steer;
    // Beyond L + 0.25 the torque is full whatever the steering. Below L it depends on cut alone:
    // leaning to the positive side, a steer of 0.75 gives half the torque.
    double cut = clampd(2 * (steer - 0.5), 0, 1);
    double g = clampd((al - L) / 0.25, 0, 1);
    tau *= g + (1 - g) * cut;
    if (v > 5)
        tau *= bike->front_limit;
    return tau;
}

static void push_up(Bike *bike, double tau)
{
    dBodyID frame = bike->bodies[body_frame];
    // Up to 45 degrees of tilt the push is sideways in the frame's axes, 4 above its centre, with
    // an eighth as much lift. Further down it is straight up in world axes at the same point.
    if (body_axis(frame, 0, 1, 0).y >= 0.707) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(tau) / 8, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, tau, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(tau), 0, 0, 4, 0);
    }
}

static bool dab_reaches_ground(const Bike *bike, const Terrain &t)
{
    if (bike->wheels[wheel_front].load > 0)
        return true;
    Vec3 c = body_position(bike->bodies[body_rider]);
    return sphere_against_ground(t, c, bike->model.rider_position[1] + 1).found;
}

void dab_support(Bike *bike, const Terrain &t)
{
    BikeControls &c = bike->controls;
    if (bike_crashed(bike)) {
        // move_foot_points takes off 4 a second, so with both running every tick the dab gains 4
        // and is full after a quarter of a second.
        c.dab = std::min(c.dab + 8 * tick, 1.0f);
        return;
    }
    if (c.sit == 0 || !dab_reaches_ground(bike, t))
        return;
    float v = bike_speed(bike);
    float lean = bike_lean_angle(bike->bodies[body_frame]);
    if (v > bike->stability.max_dab_speed)
        return;
    // Above 15 a foot goes out only in a deep lean, from 33.75 degrees, with both wheels on the
    // ground.
    if (v > 15 && !(both_wheels_down(bike) && std::fabs(lean) >= 0.5890486f))
        return;
    c.dab = std::min(c.dab + 8 * tick, 1.0f);
    // With this aid the foot is still shown going down, but no force follows.
    if (bike->aids & aid_arcade)
        return;
    if (v >= 5 && bike->contact_timer > 0)
        return;
    // The order matters: realign applies its forces when called, so it must run only once
    // wants_realign has agreed.
    if (v < 5 && wants_realign(bike, lean) && !realign(bike))
        return;
    double tau = support_torque(bike, lean, v);
    if (tau != 0)
        push_up(bike, tau);
}

static void fall_freely(Bike *bike, FootPoint &foot, Vec3 hip_local, const Terrain &t)
{
    const BikeModel &m = bike->model;
    dBodyID rider = bike->bodies[body_rider];
    Vec3 p = vec3(foot.position), v = vec3(foot.velocity);
    p = p + v * tick;
    v.y -= 32 * tick;
    double ground = terrain_height(t, static_cast<float>(p.x), static_cast<float>(p.z)) + 0.25;
    // The foot comes to rest 0.25 above the ground and loses all its speed there.
    if (p.y < ground) {
        p.y = ground;
        v = {0, 0, 0};
    }
    v = v * 0.9375;
    // The leg holds the foot within its length of the hip.
    Vec3 hip = body_point(rider, hip_local);
    Vec3 hip_velocity = body_point_velocity(rider, hip);
    Vec3 r = p - hip;
    double reach = m.thigh_length + m.shin_length, l = length(r);
    // These limits come after the ground test, so the leg's length has the last word over the
    // terrain. Speed along the leg is replaced by the hip's, and speed across it is kept, so the
    // foot swings.
    if (l > reach) {
        Vec3 n = r * (1 / l);
        p = hip + n * reach;
        v = v - n * dot(v, n) + n * dot(hip_velocity, n);
    }
    // And below the hip, on the rider's side of the plane across his down axis.
    Vec3 down = body_axis(rider, 0, -1, 0);
    double side = dot(p - hip, down);
    if (side < 0)
        p = p - down * side;
    store(p, foot.position);
    store(v, foot.velocity);
}

void move_foot_points(Bike *bike, const Terrain &t)
{
    bike->controls.dab = std::max(bike->controls.dab - 4 * tick, 0.0f);
    if (!bike_crashed(bike)) {
        // While he rides the free points copy the drawn feet and the rider's speed at that spot,
        // so a crash starts from there without a jump.
        FootPlacement f = place_feet(bike, t);
        for (int i = 0; i < 2; i++) {
            store(f.foot[i], bike->feet[i].position);
            store(body_point_velocity(bike->bodies[body_rider], f.foot[i]), bike->feet[i].velocity);
        }
        return;
    }
    fall_freely(bike, bike->feet[0], vec3(bike->model.left_hip), t);
    fall_freely(bike, bike->feet[1], vec3(bike->model.right_hip), t);
}
