/*
 * Turns the rider's steer input, the lean, the roll rate and the front tyre's slip into a torque
 * on the front wheel, with the reaction on the frame. At most one of steer_normal and steer_arcade
 * runs per step, and steering_damping follows for both models. The normal path adds an aid torque
 * to the rider's and clamps the sum to limits that tighten with slip. It keeps landing_multiplier
 * on the bike from tick to tick, so it must run once per tick.
 */
#include "sim/steering.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/step_body.h"
#include "track/terrain.h"

static constexpr float pi = static_cast<float>(M_PI);

float front_ground_speed(const Bike *bike)
{
    float outer = bike->model.front_rim_radius + bike->model.front_tyre_radius;
    return static_cast<float>(dJointGetHingeAngleRate(bike->joints[joint_front_axle])) * outer;
}

// The steering axis in the steering body's own axes (its model direction).
static Vec3 steering_axis_local(const Bike *bike)
{
    return normalized(model_offset(bike->model.steering_position, bike->model.lower_fork_position));
}

float front_slip_angle(const Bike *bike)
{
    // w is the steering axis turned a quarter turn in the y-z plane. Forward is -z, so with an
    // upright axis, rolling ahead at 10 while drifting at 1 towards +x gives -atan2(1, 10), about
    // -0.1.
    Vec3 a = steering_axis_local(bike);
    Vec3 w{0, -a.z, a.y};
    const dReal *v = dBodyGetLinearVel(bike->bodies[body_front_wheel]);
    dVector3 local;
    dBodyVectorFromWorld(bike->bodies[body_steering], v[0], v[1], v[2], local);
    double vx = local[0], vw = dot(vec3(local), w);
    if (vx * vx + vw * vw <= 1)
        return 0;
    return static_cast<float>(-std::atan2(vx, -vw));
}

float roll_rate(const Bike *bike)
{
    dBodyID frame = bike->bodies[body_frame];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    return static_cast<float>(local[2]);
}

void apply_steering_torque(Bike *bike, float torque)
{
    Vec3 axis = steering_axis_local(bike);
    Vec3 world = body_axis(bike->bodies[body_frame], axis.x, axis.y, axis.z) * torque;
    dBodyAddTorque(bike->bodies[body_front_wheel], world.x, world.y, world.z);
    dBodyAddTorque(bike->bodies[body_frame], -world.x, -world.y, -world.z);
}

static double steer_angle(const Bike *bike)
{
    return dJointGetHingeAngle(bike->joints[joint_steering_head]);
}

// First friction coefficient of the ground under a point; bare height fields
// grip like the default surface.
static float ground_grip(const Terrain &t, Vec3 p)
{
    if (t.surface_count > 0 && t.tile_map)
        return surface_at(t, static_cast<float>(p.x), static_cast<float>(p.z)).friction[0].coefficient;
    return 1;
}

float allowed_slip_angle(const Bike *bike, const Terrain &t, float v)
{
    const StabilitySetup &s = bike->stability;
    float far = std::max(s.full_lock_speed + 1, s.restricted_lock_speed);
    // q is linear in 1/v, from 1 at full_lock_speed to 0 at far. With 20 and 60, a speed of 30
    // gives (1/30 - 1/60) / (1/20 - 1/60) = 0.5, halfway between a and pi/4. Keeping far at least
    // 1 higher stops the divisor from reaching 0.
    float q = std::clamp((1 / std::max(v, 1.0f) - 1 / far) / (1 / s.full_lock_speed - 1 / far), 0.0f, 1.0f);
    // Less grip widens the restricted angle: 0.2 rad at a coefficient of 0.5 becomes 0.4. The
    // floor of 0.125 prevents a division by zero.
    float mu = std::max(ground_grip(t, body_position(bike->bodies[body_front_wheel])), 0.125f);
    float a = std::min(s.restricted_lock_angle / mu, pi / 4);
    return (pi / 4 - a) * q + a;
}

static float front_clearance(const Bike *bike, const Terrain &t)
{
    Vec3 c = body_position(bike->bodies[body_front_wheel]);
    float ground = terrain_height(t, static_cast<float>(c.x), static_cast<float>(c.z));
    return static_cast<float>(c.y) - ground - (bike->model.front_rim_radius + bike->model.front_tyre_radius);
}

struct TorqueLimits {
    float lo, hi;
};

// Past the allowed slip the torque that would steer further is cut, down to
// a quarter of it reversed.
static void cut_past_slip(const Bike *bike, const Terrain &t, float v, float sigma, float allowed, TorqueLimits *l)
{
    float clearance = front_clearance(bike, t);
    if (v <= 1 || clearance >= 0.5f)
        return;
    // A grows from the allowed slip on the ground to pi/4 at a clearance of 0.5. From A to B the
    // limit's factor falls from 1 to -0.25: an allowed slip of 0.2 on the ground gives B = 0.24,
    // so a slip of 0.22 leaves 0.375. The 0.015 keeps A - B from being 0.
    float A = (pi / 4 - allowed) * std::clamp(2 * clearance, 0.0f, 1.0f) + allowed;
    float B = 1.125f * A + 0.015f;
    if (sigma > A)
        l->lo *= 1.25f * std::clamp((sigma - B) / (A - B), 0.0f, 1.0f) - 0.25f;
    if (sigma < -A)
        l->hi *= 1.25f * std::clamp((-sigma - B) / (A - B), 0.0f, 1.0f) - 0.25f;
}

static float damping_and_leveling(Bike *bike, float lean, float rate)
{
    StabilitySetup &s = bike->stability;
    // The multiplier is used before it is lowered, so the first tick after a landing gets the full
    // factor. It then drops evenly to 1 over landing_damping_falloff seconds.
    float T = rate * s.roll_damping * bike->landing_multiplier;
    if (bike->landing_multiplier > 1 && s.landing_damping_falloff != 0) {
        float drop = (s.landing_damping_factor - 1) * static_cast<float>(tick_seconds) / s.landing_damping_falloff;
        bike->landing_multiplier = std::max(bike->landing_multiplier - drop, 1.0f);
    }
    float L = lean * s.leveling;
    float speed = bike_speed(bike);
    if (speed < s.slow_damping_speed) {
        float g =
            s.slow_damping_factor + (1 - s.slow_damping_factor) * std::clamp(speed / s.slow_damping_speed, 0.0f, 1.0f);
        T *= g;
        L *= g;
    }
    // True when roll rate and lean share a sign, so the bike is leaning further over. With a limit
    // of 0.5, a factor of 4 and a lean of 0.75 the damping doubles; coming back up it does not.
    bool same_side = (rate < 0) != (lean >= 0);
    if (same_side && std::fabs(lean) > s.roll_limit_angle)
        T *= (std::fabs(lean) - s.roll_limit_angle) * s.roll_limit_factor + 1;
    return T + L;
}

// Steering by leaning: the torque that brings the roll rate to the one that
// leans the bike where the rider steers.
static float lean_steering(const Bike *bike, float S, float lean, float rate)
{
    const StabilitySetup &s = bike->stability;
    // The wanted roll rate is 2.5 times the lean still missing. Against the present lean it may
    // reach 25 pi/8, about 9.8 rad/s; with it, only 5 pi/4, about 3.9.
    float target = (-bike->controls.steer * s.roll_limit_angle - lean) * 2.5f;
    bool opposite = (lean >= 0 && target < 0) || (lean < 0 && target >= 0);
    float limit = opposite ? 25 * pi / 8 : 5 * pi / 4;
    target = std::clamp(target, -limit, limit);
    // Errors up to 0.125 rad/s are ignored; the full steering_strength is reached at 0.375, as 4 *
    // (0.375 - 0.125) = 1.
    float e = rate - target;
    float C = 0;
    if (std::fabs(e) > 0.125f)
        C = s.steering_strength * std::clamp(4 * (e - std::copysign(0.125f, e)), -1.0f, 1.0f);
    return (S - C) * s.direct_steering + C;
}

// A ramp from lo to hi; with no allowed slip at all it is a step at lo
// (the plain formula would divide by zero and feed NaN into the dab support).
static float ramp(float v, float lo, float hi)
{
    if (hi > lo)
        return std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
    return v > lo ? 1.0f : 0.0f;
}

static float front_limit_factor(const Bike *bike, float v, float lean, float sigma, float allowed)
{
    // Between speeds 5 and 15 the slip band moves from 0..0.125 of the allowed slip to 0.25..0.75
    // of it.
    float k = std::clamp((v - 5) / (15 - 5), 0.0f, 1.0f);
    float lo = 0.25f * k * allowed, hi = (0.625f * k + 0.125f) * allowed;
    float delta = static_cast<float>(steer_angle(bike)), x, y;
    if (lean >= 0) {
        x = ramp(-sigma, lo, hi);
        y = std::clamp((delta - 0.2617994f) * 3.8197186f, 0.0f, 1.0f);
    } else {
        x = ramp(sigma, lo, hi);
        y = std::clamp(-(delta + 0.2617994f) * 3.8197186f, 0.0f, 1.0f);
    }
    return std::max(x, y);
}

void steer_normal(Bike *bike, const Terrain &t)
{
    // Cleared before the crash test, so that a crashed bike does not keep an old factor.
    bike->front_limit = 0;
    if (bike_crashed(bike))
        return;
    const StabilitySetup &s = bike->stability;
    float S = s.steering_strength * bike->controls.steer * s.direct_steering;
    TorqueLimits limits{-s.max_steering_force, s.max_steering_force};
    float v = front_ground_speed(bike);
    float lean = bike_lean_angle(bike->bodies[body_frame]);
    float delta = static_cast<float>(steer_angle(bike));
    float sigma = front_slip_angle(bike);
    float allowed = allowed_slip_angle(bike, t, v);
    cut_past_slip(bike, t, v, sigma, allowed, &limits);

    float T;
    float rate = roll_rate(bike);
    double spin = dJointGetHingeAngleRate(bike->joints[joint_front_axle]);
    if (bike->wheels[wheel_front].load <= 0 || spin <= M_PI / 4) {
        // In the air or nearly stopped the bars centre themselves.
        bike->landing_multiplier = s.landing_damping_factor;
        T = -50 * delta;
        if (!(bike->aids & aid_steer_when_stopped))
            S = 0;
    } else {
        T = damping_and_leveling(bike, lean, rate);
        if (s.direct_steering < 1)
            S = lean_steering(bike, S, lean, rate);
    }
    // The timer holds back the aids but not the rider's S: at 128 or more they give nothing, at 64
    // at most 100, and at 0 the cap is gone.
    if (bike->contact_timer > 0) {
        float cap = 200 * std::clamp((128 - bike->contact_timer) / 128, 0.0f, 1.0f);
        T = std::clamp(T, -cap, cap);
    }
    apply_steering_torque(bike, std::clamp((T + S) * 1.5f, limits.lo, limits.hi));
    bike->front_limit = front_limit_factor(bike, v, lean, sigma, allowed);
}

// Well above the ground (a second ahead) the bars centre and the lean is left alone.
static bool high_in_the_air(const Bike *bike, const Terrain &t)
{
    dBodyID frame = bike->bodies[body_frame];
    Vec3 p = body_position(frame) + body_velocity(frame) - Vec3{0, 16, 0};
    float ground = terrain_height(t, static_cast<float>(p.x), static_cast<float>(p.z));
    return p.y - ground >= bike->model.frame_position[1];
}

static float shrink(float v, float by)
{
    if (std::fabs(v) <= by)
        return 0;
    return v - std::copysign(by, v);
}

void steer_arcade(Bike *bike, const Terrain &t)
{
    const StabilitySetup &s = bike->stability;
    float steer = bike->controls.steer;
    float delta = static_cast<float>(steer_angle(bike));
    if (bike->wheels[wheel_front].load <= 0 && high_in_the_air(bike, t)) {
        float S = (bike->aids & aid_steer_when_stopped) ? s.steering_strength * steer * s.direct_steering : 0;
        apply_steering_torque(bike, (-50 * delta + S) * 1.5f);
        return;
    }
    dBodyID frame = bike->bodies[body_frame];
    float lean = bike_lean_angle(frame);
    // g goes from 0 at a roll damping of 40 to 1 at 80, lowering the motor's top rate from 1.5 to
    // 1 rad/s. Within 1/16 rad of the wanted lean the rate fades to 0 in proportion.
    float g = std::clamp((s.roll_damping - 40) * 0.025f, 0.0f, 1.0f);
    float e = lean + pi / 4 * steer;
    float rate = (1.5f - 0.5f * g) * std::min(std::fabs(e), 0.0625f) * 16;
    if (lean >= -pi / 4 * steer)
        rate = -rate;
    add_axis_motor(frame, body_axis(frame, 0, 0, 1), rate, 1000);

    // Adding the slip points the bars along the travel when the rider does not steer. An error of
    // 0.25 shrinks to 0.21875 and, with the bars at rest, reaches the 2/3 cap.
    float target = -0.5f * steer + front_slip_angle(bike);
    float err = shrink(std::clamp(target - delta, -0.25f, 0.25f), 1.0f / 32);
    float hinge_rate = static_cast<float>(dJointGetHingeAngleRate(bike->joints[joint_steering_head]));
    float u = shrink(8 * err - hinge_rate, 1.0f / 2400);
    apply_steering_torque(bike, std::clamp(0.5f * u, -2.0f / 3, 2.0f / 3) * s.steering_strength);

    // A drag tail 20 ft behind keeps the bike running straight.
    dVector3 tail;
    // A yaw of 1 rad/s swings this point at 20 ft/s; the force of 5 on a 20 ft arm then opposes it
    // with a torque of 100.
    dBodyGetRelPointVel(frame, 0, 0, 20, tail);
    dBodyAddForceAtRelPos(frame, -0.25 * tail[0], -0.25 * tail[1], -0.25 * tail[2], 0, 0, 20);
}

void steering_damping(Bike *bike)
{
    dBodyID wheel = bike->bodies[body_front_wheel];
    // The spin along the axle is taken out, so rolling is not braked; only the wheel's other
    // turning is damped.
    Vec3 w = body_angular_velocity(wheel);
    Vec3 a = body_axis(wheel, 1, 0, 0);
    Vec3 T = (a * dot(a, w) - w) * bike->stability.steering_damping;
    dBodyAddTorque(wheel, T.x, T.y, T.z);
    dBodyAddTorque(bike->bodies[body_frame], -T.x, -T.y, -T.z);
}
