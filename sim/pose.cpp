/*
 * Turns a recorded rider state into numbers and puts them onto the bike's bodies. pose_from_state
 * decodes the record into a DecodedPose, then apply_pose places the frame and works outwards, each
 * part taking its place and rotation from one already set. The gear byte goes through
 * take_gear_byte, which switches between riding and fallen. Body velocities are not set by the
 * code here, so a caller that wants the bike to move on has to supply them.
 */
#include "sim/pose.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/collision_math.h"
#include "track/terrain.h"

namespace
{

double u8(const uint8_t *p)
{
    return p[0] / 255.0;
}
double u16(const uint8_t *p)
{
    return (p[0] | p[1] << 8) / 65535.0;
}
double u24(const uint8_t *p)
{
    // The three readers take the low byte first and divide by the largest value, so a full field
    // gives exactly 1.
    return (p[0] | p[1] << 8 | p[2] << 16) / 16777215.0;
}

// A damaged record may hold a quaternion of (nearly) no length; ODE would
// turn it into NaN.
void decode_quaternion(const uint8_t *p, double q[4])
{
    double len = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = 2 * u16(p + 2 * i) - 1;
        len += q[i] * q[i];
    }
    len = std::sqrt(len);
    // Codes of 32767 or 32768 decode to about 0.000015 either side of zero, so four of them give a
    // length near 0.00003 and the identity is used.
    if (len < 1e-3) {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
        return;
    }
    for (int i = 0; i < 4; i++)
        q[i] /= len;
}

void rotation_about(dMatrix3 out, const dReal *base, double x, double y, double z, double angle)
{
    dMatrix3 turn;
    dRFromAxisAndAngle(turn, x, y, z, angle);
    // The turn is multiplied on the right, so the axis is given in the base body's own axes.
    dMultiply0_333(out, base, turn);
}

void place_relative(dBodyID body, dBodyID on, const float *to, const float *from)
{
    dVector3 p;
    // Both points are in model coordinates and their difference is turned by the carrying body,
    // whose position and rotation must therefore be set first.
    dBodyGetRelPointPos(on, to[0] - from[0], to[1] - from[1], to[2] - from[2], p);
    dBodySetPosition(body, p[0], p[1], p[2]);
}

} // namespace

int pose_gear_byte(const uint8_t *record, int format)
{
    // Must match rest[2] in decode_pose: 21 + 2 for format 4 and 34 + 2 for format 5.
    return record[format == 4 ? 23 : 36];
}

void decode_pose(const Bike *bike, const uint8_t *r, int format, DecodedPose *out)
{
    const BikeModel &m = bike->model;
    double size = terrain.world_size, ymin = terrain.min_height;
    out->frame_position[0] = size * u24(r);
    // Height uses the same scale as the ground plane, counted up from the terrain's lowest point.
    out->frame_position[1] = ymin + size * u24(r + 3);
    out->frame_position[2] = size * u24(r + 6);
    decode_quaternion(r + 9, out->frame_quaternion);
    out->steering_angle = u8(r + 17) * M_PI / 2 - M_PI / 4;
    // A full byte means no swing and a fully extended fork; smaller values give negative angles
    // and positions.
    out->swingarm_angle = (u8(r + 18) - 1) * m.linkage_curve[2];
    out->fork_position = (u8(r + 19) - 1) * m.fork_travel;
    const uint8_t *rest;
    // Each format fills only its own rider fields, so has_rider_offset must be tested before they
    // are read.
    if (format == 4) {
        out->has_rider_offset = false;
        out->rider_travel = u8(r + 20);
        rest = r + 21;
    } else {
        out->has_rider_offset = true;
        for (int k = 0; k < 3; k++)
            out->rider_offset[k] = u16(r + 20 + 2 * k) * 32 - 16;
        decode_quaternion(r + 26, out->rider_quaternion);
        rest = r + 34;
    }
    out->front_wheel_angle = u8(rest) * 2 * M_PI - M_PI;
    out->rear_wheel_angle = u8(rest + 1) * 2 * M_PI - M_PI;
    out->gear_byte = rest[2];
    out->rpm = u16(rest + 3) * 32768;
}

static void pose_rider(Bike *bike, const DecodedPose &d)
{
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    const BikeModel &m = bike->model;
    if (d.has_rider_offset) {
        // The offset is along world axes, so it is added to the frame position without being
        // turned.
        dBodySetPosition(rider, d.frame_position[0] + d.rider_offset[0], d.frame_position[1] + d.rider_offset[1],
                         d.frame_position[2] + d.rider_offset[2]);
        dBodySetQuaternion(rider, d.rider_quaternion);
        return;
    }
    Vec3 dir = normalized(vec3(m.rider_travel_direction));
    // The older format slides the rider along one line fixed to the frame and gives him the
    // frame's rotation.
    double along = m.rider_travel_range[0] + (m.rider_travel_range[1] - m.rider_travel_range[0]) * d.rider_travel;
    float local[3];
    store(vec3(m.rider_position) - vec3(m.frame_position) + dir * along, local);
    dVector3 p;
    dBodyGetRelPointPos(frame, local[0], local[1], local[2], p);
    dBodySetPosition(rider, p[0], p[1], p[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
}

void take_gear_byte(Bike *bike, int gear_byte)
{
    int gear = gear_byte & 7, nibble = gear_byte >> 4;
    if (gear == 7) {
        dJointAttach(bike->joints[joint_rider_mount], nullptr, nullptr);
        bike->controls.throttle = 0;
        // The nibble spreads over 1 to 128: 0 gives 1, 8 gives 68 and 15 gives 128. The added one
        // keeps a fallen rider's timer from being zero, which would mean riding.
        bike->crash_timer = nibble * 127 / 15 + 1;
        return;
    }
    if (bike->crash_timer != 0) {
        dBodyID rider = bike->bodies[body_rider];
        dVector3 keep;
        dQuaternion keep_q;
        // The rider's place and rotation are saved and put back, so the recorded pose holds
        // whatever reattach_rider does to them.
        for (int k = 0; k < 3; k++)
            keep[k] = dBodyGetPosition(rider)[k];
        dBodyCopyQuaternion(rider, keep_q);
        reattach_rider(bike);
        dBodySetPosition(rider, keep[0], keep[1], keep[2]);
        dBodySetQuaternion(rider, keep_q);
    }
    bike->crash_timer = 0;
    // Gear 6 becomes 5, then gears without a positive ratio are stepped over downwards; gear 0
    // always ends the loop.
    gear = std::min(gear, 5);
    while (gear > 0 && bike->model.gear_ratios[gear] <= 0)
        gear--;
    bike->controls.gear = gear;
    bike->controls.throttle = nibble / 15.0f;
}

static void apply_pose(Bike *bike, const DecodedPose &d)
{
    const BikeModel &m = bike->model;
    dBodyID *b = bike->bodies;
    dBodySetPosition(b[body_frame], d.frame_position[0], d.frame_position[1], d.frame_position[2]);
    dBodySetQuaternion(b[body_frame], d.frame_quaternion);
    const dReal *frame_r = dBodyGetRotation(b[body_frame]);

    // In model coordinates from fork to steering. The steering turns about this very axis, so the
    // same numbers serve in the frame's axes here and in the steering body's below.
    Vec3 axis = normalized(vec3(m.steering_position) - vec3(m.lower_fork_position));
    dMatrix3 r;
    rotation_about(r, frame_r, axis.x, axis.y, axis.z, std::clamp(d.steering_angle, -M_PI / 4, M_PI / 4));
    dBodySetRotation(b[body_steering], r);
    place_relative(b[body_steering], b[body_frame], m.steering_position, m.frame_position);

    rotation_about(r, frame_r, 1, 0, 0, d.swingarm_angle);
    dBodySetRotation(b[body_swingarm], r);
    // First put with its origin on the pivot, then moved out by the arm in its turned axes, so
    // that it swings about the pivot and not about its own centre.
    place_relative(b[body_swingarm], b[body_frame], m.swingarm_pivot, m.frame_position);
    dVector3 arm;
    const float *s = m.swingarm_position, *pivot = m.swingarm_pivot;
    dBodyVectorToWorld(b[body_swingarm], s[0] - pivot[0], s[1] - pivot[1], s[2] - pivot[2], arm);
    const dReal *p = dBodyGetPosition(b[body_swingarm]);
    dBodySetPosition(b[body_swingarm], p[0] + arm[0], p[1] + arm[1], p[2] + arm[2]);

    dBodySetRotation(b[body_lower_fork], dBodyGetRotation(b[body_steering]));
    place_relative(b[body_lower_fork], b[body_steering], m.lower_fork_position, m.steering_position);
    dVector3 up;
    dBodyVectorToWorld(b[body_steering], axis.x, axis.y, axis.z, up);
    p = dBodyGetPosition(b[body_lower_fork]);
    // Compression is negative, so a fork position of -0.5 moves the lower fork 0.5 up the axis.
    double c = -d.fork_position;
    dBodySetPosition(b[body_lower_fork], p[0] + up[0] * c, p[1] + up[1] * c, p[2] + up[2] * c);

    pose_rider(bike, d);
    // Comes after pose_rider, because remounting keeps the rider where he stands at that moment.
    take_gear_byte(bike, d.gear_byte);

    // Wheels come last, since they sit on the finished fork and swingarm. Their angles count about
    // the negative x axis.
    rotation_about(r, dBodyGetRotation(b[body_lower_fork]), -1, 0, 0, d.front_wheel_angle);
    dBodySetRotation(b[body_front_wheel], r);
    place_relative(b[body_front_wheel], b[body_lower_fork], m.front_wheel_centre, m.lower_fork_position);
    rotation_about(r, dBodyGetRotation(b[body_swingarm]), -1, 0, 0, d.rear_wheel_angle);
    dBodySetRotation(b[body_rear_wheel], r);
    place_relative(b[body_rear_wheel], b[body_swingarm], m.rear_wheel_centre, m.swingarm_position);

    // From turns a minute to radians a second: 6000 becomes about 628.
    bike->drive.engine_speed = static_cast<float>(d.rpm * 2 * M_PI / 60);
}

void pose_from_state(Bike *bike, const uint8_t *record, int format)
{
    DecodedPose d;
    decode_pose(bike, record, format, &d);
    apply_pose(bike, d);
}
