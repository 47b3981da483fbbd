// Replayed and remote riders between their records.
#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/collision_math.h"
#include "sim/pose.h"
#include "track/terrain.h"

namespace
{

// Holds the places of all bodies, because posing A and B moves the one bike and the first result
// would otherwise be lost.
struct BodySnapshot {
    Vec3 position[bike_body_count];
    dQuaternion orientation[bike_body_count];
};

void snapshot(const Bike *bike, BodySnapshot *s)
{
    for (int i = 0; i < bike_body_count; i++) {
        s->position[i] = vec3(dBodyGetPosition(bike->bodies[i]));
        dBodyCopyQuaternion(bike->bodies[i], s->orientation[i]);
    }
}

// The rotation (angle times unit axis, world axes) turning `from` into `to`,
// the short way round.
Vec3 rotation_between(const dQuaternion from, const dQuaternion to)
{
    // For a unit quaternion the conjugate is the inverse. Multiplying it on the right leaves the
    // turn in world axes.
    dQuaternion inverse = {from[0], -from[1], -from[2], -from[3]}, q;
    dQMultiply0(q, to, inverse);
    // A quaternion and its negative are the same rotation; a positive first part keeps the turn to
    // half a circle at most.
    if (q[0] < 0)
        for (double &c : q)
            c = -c;
    Vec3 v{q[1], q[2], q[3]};
    double s = length(v);
    if (s < 1e-12)
        return {0, 0, 0};
    // For a quarter turn s is 0.7071 and atan2 gives pi/4, so the result has length pi/2.
    return v * (2 * std::atan2(s, q[0]) / s);
}

void lift_above_ground(Bike *bike)
{
    dVector3 down;
    dBodyVectorToWorld(bike->bodies[body_frame], 0, -1, 0, down);
    // Tests the rim's lowest point as seen from the frame. The whole bike is raised by the
    // shortfall and is never lowered.
    Vec3 low = vec3(dBodyGetPosition(bike->bodies[body_rear_wheel])) + vec3(down) * bike->model.rear_rim_radius;
    if (!terrain.heights)
        return;
    double ground = terrain_height(terrain, static_cast<float>(low.x), static_cast<float>(low.z));
    if (ground > low.y)
        move_bike(bike, 0, static_cast<float>(ground - low.y), 0);
}

// The bike is posed at A and B just to measure how far each body moves and turns, then at P for
// good. ODE keeps velocities when a position or rotation is set, so the ones derived from A and B
// remain.
void pose_inactive(Bike *bike, const uint8_t *p, const uint8_t *a, const uint8_t *b, int span, int format)
{
    BodySnapshot from, to;
    pose_from_state(bike, a, format);
    snapshot(bike, &from);
    pose_from_state(bike, b, format);
    snapshot(bike, &to);
    double seconds = span * tick_seconds;
    for (int i = 0; i < bike_body_count; i++) {
        Vec3 v = (to.position[i] - from.position[i]) * (1 / seconds);
        Vec3 w = rotation_between(from.orientation[i], to.orientation[i]) * (1 / seconds);
        dBodySetLinearVel(bike->bodies[i], v.x, v.y, v.z);
        dBodySetAngularVel(bike->bodies[i], w.x, w.y, w.z);
    }
    int was_riding = bike->crash_timer == 0;
    pose_from_state(bike, p, format);
    lift_above_ground(bike);
    if (was_riding && bike->crash_timer != 0)
        place_fallen_feet(bike);
    int gear_byte = pose_gear_byte(p, format);
    // Grows by 8 a second, whether the rider is down or has a foot out, so from zero it is full
    // after an eighth of a second.
    if ((gear_byte & 7) == 7 || (gear_byte & 8))
        bike->controls.dab = std::min(bike->controls.dab + static_cast<float>(8 * tick_seconds), 1.0f);
}

// Spring and damper of the pull towards the recorded pose. For its first
// 0.25 s a hit bike moves freely; then the pull grows until it is posed again.
void pull_strength(float level, double *kp, double *kd)
{
    *kp = *kd = 0;
    if (level > 0.75f)
        return;
    if (level > 0.5f) {
        // At level 0.625 g is one half, giving 2500 and 250.
        double g = std::clamp((0.75 - level) * 4, 0.0, 1.0);
        *kp = 5000 * g;
        *kd = 500 * g;
        return;
    }
    // Starts at the 5000 reached above, so there is no jump at 0.5, and rises to 50000 at zero;
    // level 0.25 gives 27500.
    double g = std::clamp((0.5 - level) * 2, 0.0, 1.0);
    *kp = 5000 + 45000 * g;
    *kd = 500;
}

Vec3 capped(Vec3 v, double most)
{
    double l = length(v);
    return l > most ? v * (most / l) : v;
}

void pull_frame(Bike *bike, const DecodedPose &p, const DecodedPose &a, const DecodedPose &b, int span)
{
    double kp, kd;
    pull_strength(bike->activity, &kp, &kd);
    dBodyID frame = bike->bodies[body_frame];
    Vec3 target = vec3(p.frame_position), at = vec3(dBodyGetPosition(frame));
    // Damping works against the difference from the recorded speed, so a bike already moving as
    // recorded is not slowed.
    Vec3 u = (vec3(b.frame_position) - vec3(a.frame_position)) * (1 / (span * tick_seconds));
    // The cap keeps a distant bike from being flung back. At full stiffness an offset of 0.05
    // already reaches it.
    Vec3 f = capped((target - at) * kp - (vec3(dBodyGetLinearVel(frame)) - u) * kd, 2500);
    dBodyAddForce(frame, f.x, f.y, f.z);
    dQuaternion q;
    dBodyCopyQuaternion(frame, q);
    Vec3 turn = rotation_between(q, p.frame_quaternion);
    // Here the damping is against all turning, with no recorded turn rate subtracted.
    Vec3 t = capped(turn * kp - vec3(dBodyGetAngularVel(frame)) * kd, 2500);
    dBodyAddTorque(frame, t.x, t.y, t.z);
}

// The lean at which the rider's holding springs keep him where P has him.
float lean_towards(const Bike *bike, const DecodedPose &p, float sit)
{
    dMatrix3 r;
    dRfromQ(r, p.frame_quaternion);
    const BikeModel &m = bike->model;
    Vec3 rest = vec3(m.rider_position) - vec3(m.frame_position);
    Vec3 offset = p.has_rider_offset ? vec3(p.rider_offset) : Vec3{0, 0, 0};
    // The recorded offset in the frame's own axes.
    Vec3 local{r[0] * offset.x + r[4] * offset.y + r[8] * offset.z, r[1] * offset.x + r[5] * offset.y + r[9] * offset.z,
               r[2] * offset.x + r[6] * offset.y + r[10] * offset.z};
    // Without a recorded offset the difference becomes zero, and so does the lean.
    if (!p.has_rider_offset)
        local = rest;
    Vec3 diff = rest - local;
    // Solves the fore-and-aft balance of rider_holding_springs for lean. Sitting fully with diff.y
    // 0.2 and diff.z 0.5 gives -0.3.
    return std::clamp((0.5f * sit + 0.5f) * static_cast<float>(diff.y) - static_cast<float>(diff.z), -1.0f, 1.0f);
}

// The bike stays in the simulation: force and torque act on the frame alone, the joints carry the
// other bodies along, and the rest of the record is turned into controls.
void pose_active(Bike *bike, const uint8_t *p, const uint8_t *a, const uint8_t *b, int span, int format)
{
    DecodedPose dp, da, db;
    decode_pose(bike, p, format, &dp);
    decode_pose(bike, a, format, &da);
    decode_pose(bike, b, format, &db);
    pull_frame(bike, dp, da, db, span);

    dJointID head = bike->joints[joint_steering_head];
    // The hinge rate is subtracted so that the bars slow down as they near the recorded angle.
    bike->controls.steer = std::clamp(
        static_cast<float>((dp.steering_angle - dJointGetHingeAngle(head) - dJointGetHingeAngleRate(head)) * 0.25),
        -1.0f, 1.0f);

    // Has to come before take_gear_byte, which sets the timer tested here.
    if ((dp.gear_byte & 7) == 7 && bike->crash_timer == 0)
        place_fallen_feet(bike);
    take_gear_byte(bike, dp.gear_byte);
    if (bike_crashed(bike)) {
        bike->controls.sit = 0;
        bike->controls.lean = 0;
    } else {
        bike->controls.sit = (dp.gear_byte & 8) ? 1.0f : 0.0f;
        bike->controls.lean = lean_towards(bike, dp, bike->controls.sit);
    }
    bike->drive.engine_speed = static_cast<float>(dp.rpm * 2 * M_PI / 60);
}

} // namespace

void pose_from_states(Bike *bike, const uint8_t *p, const uint8_t *a, const uint8_t *b, int span, int format)
{
    // Both paths divide by the span, so zero and negative values become one tick.
    if (span < 2)
        span = 1;
    if (bike_is_active(bike))
        pose_active(bike, p, a, b, span, format);
    else
        pose_inactive(bike, p, a, b, span, format);
}
