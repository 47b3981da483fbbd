/*
 * Packs a rider's pose into a fixed byte record and blends two such records into one for a moment
 * between or after them. Encoding runs from the live bodies and joints through a plain set of
 * decoded values to scaled fractions, with the current terrain setting the scale of the position.
 * Blending works on the stored fractions, so it needs neither a bike nor the terrain. Both
 * directions rest on the same pair of fraction routines, which must stay exact inverses in scale
 * and byte order.
 */
#include "replay/rider_state.h"

#include <algorithm>
#include <cmath>

#include "sim/bike.h"
#include "track/terrain.h"

namespace
{
double full_scale(int bytes)
{
    // The largest integer the bytes hold: 255 for one, 65535 for two, 16777215 for three.
    return static_cast<double>((1ull << (8 * bytes)) - 1);
}

void put_quaternion(uint8_t *out, const double q[4])
{
    // Zero falls between two steps: it is stored as 32768 and reads back as about 0.000015.
    for (int i = 0; i < 4; i++)
        put_fraction(out + 2 * i, (std::clamp(q[i], -1.0, 1.0) + 1) / 2, 2);
}

void get_quaternion(const uint8_t *in, double q[4])
{
    for (int i = 0; i < 4; i++)
        q[i] = 2 * get_fraction(in + 2 * i, 2) - 1;
}

// Fraction of a range, clamped to the range first.
double in_range(double v, double low, double high)
{
    // A range of zero width gives 0 / 0 here; put_fraction stores that NaN as 0.
    return (std::clamp(v, low, high) - low) / (high - low);
}

void blend_field(uint8_t *out, const uint8_t *a, const uint8_t *b, double f, int bytes)
{
    double x = get_fraction(a, bytes), y = get_fraction(b, bytes);
    // The range cancels out, so fractions blend like the values themselves. With f above 1 the
    // result can leave 0 to 1, and put_fraction then holds it at the edge.
    put_fraction(out, x + f * (y - x), bytes);
}

// Normalised linear blend along the short arc; a blend through nothing keeps A.
void blend_quaternion(uint8_t *out, const uint8_t *a, const uint8_t *b, double f)
{
    double qa[4], qb[4], q[4];
    get_quaternion(a, qa);
    get_quaternion(b, qb);
    // q and -q are the same rotation. A negative dot product means B is stored with the opposite
    // sign, so it is negated below to keep the blend from going the long way round.
    double d = 0;
    for (int i = 0; i < 4; i++)
        d += qa[i] * qb[i];
    double len = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = qa[i] + f * ((d < 0 ? -qb[i] : qb[i]) - qa[i]);
        len += q[i] * q[i];
    }
    len = std::sqrt(len);
    if (len < 1e-9) {
        std::copy(a, a + 8, out);
        return;
    }
    for (double &c : q)
        c /= len;
    put_quaternion(out, q);
}

// A wheel is taken to turn forwards unless it went back by less than an
// eighth of a turn, so a wheel passing its zero does not spin back a turn.
void blend_wheel(uint8_t *out, uint8_t from, uint8_t to, double f)
{
    // Works in turns. From 250 to 10 the drop exceeds an eighth, so a becomes -5/255; at f = 0.2 v
    // is -2/255, which wraps to byte 253. From 5 to 250 b becomes -5/255 instead, and the wheel
    // rolls back by 10 steps.
    double a = from / 255.0, b = to / 255.0;
    if (b < a - 0.125)
        a -= 1;
    else if (b > a + 0.875)
        b -= 1;
    double v = a + f * (b - a);
    if (v < 0)
        v += 1;
    put_fraction(out, v, 1);
}
} // namespace

void put_fraction(uint8_t *out, double v, int bytes)
{
    // Written as a negated test because NaN fails every comparison, and converting it to an
    // integer below would be undefined.
    if (!(v >= 0)) // NaN too
        v = 0;
    v = std::min(v, 1.0);
    // Adding a half before the floor rounds to nearest: 0.5 in one byte is 127.5, stored as 128.
    auto n = static_cast<uint32_t>(std::floor(v * full_scale(bytes) + 0.5));
    for (int i = 0; i < bytes; i++)
        out[i] = static_cast<uint8_t>(n >> (8 * i));
}

double get_fraction(const uint8_t *in, int bytes)
{
    uint32_t n = 0;
    for (int i = 0; i < bytes; i++)
        n |= static_cast<uint32_t>(in[i]) << (8 * i);
    return n / full_scale(bytes);
}

int encode_gear_byte(const Bike *bike)
{
    if (bike_crashed(bike)) {
        // While crashed the upper four bits carry the crash timer instead of the throttle: 1 gives
        // 0, 64 gives 7, and 128 or more gives 15.
        int nibble = std::min((bike->crash_timer * 15 - 15) / 127, 15);
        return state_gear_rider_down | std::max(nibble, 0) << 4;
    }
    // Stopping at 6 keeps 7 free to mean rider down.
    int gear = std::clamp(bike->controls.gear, 0, 6);
    int throttle = std::clamp(static_cast<int>(bike->controls.throttle * 15), 0, 15);
    return gear | (bike->controls.dab > 0 ? state_foot_down : 0) | throttle << 4;
}

void encode_pose_values(const DecodedPose &d, double swingarm_travel, double fork_travel, RiderState *out)
{
    uint8_t *r = out->bytes;
    double size = terrain.world_size, ymin = terrain.min_height;
    put_fraction(r, in_range(d.frame_position[0], 0, size), 3);
    put_fraction(r + 3, in_range(d.frame_position[1], ymin, ymin + size), 3);
    put_fraction(r + 6, in_range(d.frame_position[2], 0, size), 3);
    put_quaternion(r + state_frame_quaternion, d.frame_quaternion);
    put_fraction(r + state_steering, in_range(d.steering_angle, -M_PI / 4, M_PI / 4), 1);
    // Travel runs from -travel up to 0, so a joint at 0 is stored as 255 and one at full travel as
    // 0.
    put_fraction(r + state_swingarm, in_range(d.swingarm_angle, -swingarm_travel, 0), 1);
    put_fraction(r + state_fork, in_range(d.fork_position, -fork_travel, 0), 1);
    for (int k = 0; k < 3; k++)
        put_fraction(r + state_rider_offset + 2 * k, in_range(d.rider_offset[k], -16, 16), 2);
    put_quaternion(r + state_rider_quaternion, d.rider_quaternion);
    put_fraction(r + state_front_wheel, in_range(d.front_wheel_angle, -M_PI, M_PI), 1);
    put_fraction(r + state_rear_wheel, in_range(d.rear_wheel_angle, -M_PI, M_PI), 1);
    r[state_gear] = static_cast<uint8_t>(d.gear_byte);
    put_fraction(r + state_rpm, in_range(d.rpm, 0, 32768), 2);
}

void encode_rider_state(const Bike *bike, RiderState *out)
{
    DecodedPose d{};
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    const dReal *p = dBodyGetPosition(frame), *rp = dBodyGetPosition(rider);
    const dReal *q = dBodyGetQuaternion(frame), *rq = dBodyGetQuaternion(rider);
    for (int k = 0; k < 3; k++) {
        d.frame_position[k] = p[k];
        // The difference is taken along the world axes, not turned into the frame's own.
        d.rider_offset[k] = rp[k] - p[k];
    }
    for (int k = 0; k < 4; k++) {
        d.frame_quaternion[k] = q[k];
        d.rider_quaternion[k] = rq[k];
    }
    d.steering_angle = dJointGetHingeAngle(bike->joints[joint_steering_head]);
    d.swingarm_angle = dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]);
    d.fork_position = dJointGetSliderPosition(bike->joints[joint_fork]);
    d.front_wheel_angle = dJointGetHingeAngle(bike->joints[joint_front_axle]);
    d.rear_wheel_angle = dJointGetHingeAngle(bike->joints[joint_rear_axle]);
    d.gear_byte = encode_gear_byte(bike);
    // Radians per second to revolutions per minute.
    d.rpm = bike->drive.engine_speed * 60 / (2 * M_PI);
    encode_pose_values(d, bike->model.linkage_curve[2], bike->model.fork_travel, out);
}

void interpolate_rider_state(RiderState *out, const RiderState &a, const RiderState &b, double f, int format)
{
    if (f == 0 || format == 4) {
        *out = a;
        return;
    }
    const uint8_t *ra = a.bytes, *rb = b.bytes;
    uint8_t *r = out->bytes;
    for (int k = 0; k < 3; k++)
        blend_field(r + 3 * k, ra + 3 * k, rb + 3 * k, f, 3);
    // Capped only after the positions are blended, so the order matters. For records at ticks 100
    // and 104 posed at 110, f is 2.5: the position runs on by two and a half steps while the
    // fields below stop at B.
    f = std::min(f, 1.0);
    blend_quaternion(r + state_frame_quaternion, ra + state_frame_quaternion, rb + state_frame_quaternion, f);
    blend_quaternion(r + state_rider_quaternion, ra + state_rider_quaternion, rb + state_rider_quaternion, f);
    for (int field : {state_steering, state_swingarm, state_fork})
        blend_field(r + field, ra + field, rb + field, f, 1);
    for (int k = 0; k < 3; k++)
        blend_field(r + state_rider_offset + 2 * k, ra + state_rider_offset + 2 * k, rb + state_rider_offset + 2 * k, f,
                    2);
    blend_field(r + state_rpm, ra + state_rpm, rb + state_rpm, f, 2);
    blend_wheel(r + state_front_wheel, ra[state_front_wheel], rb[state_front_wheel], f);
    blend_wheel(r + state_rear_wheel, ra[state_rear_wheel], rb[state_rear_wheel], f);
    // Packed bits cannot be averaged: halfway between gear 2 and rider down would read as some
    // other gear.
    r[state_gear] = ra[state_gear];
}
