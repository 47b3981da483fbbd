// The compact state of one rider at one tick: 39 bytes, little-endian, each
// value quantised as a fraction of its range. Demo files, the state history
// and the race server all carry this record unchanged, so its layout and
// rounding are fixed for good.
//
//   0-8    frame position x, y, z       u24 over the terrain square (y from its lowest height)
//   9-16   frame quaternion w, x, y, z  u16 of (q + 1) / 2
//   17     steering angle               u8 over -pi/4 .. pi/4
//   18     swingarm angle               u8 over -travel angle .. 0
//   19     fork slider position         u8 over -fork travel .. 0
//   20-25  rider minus frame position   u16 over -16 .. 16 ft
//   26-33  rider quaternion             as bytes 9-16
//   34, 35 front, rear wheel angle      u8 over -pi .. pi
//   36     gear and flags               bits 0-2 gear (7: rider down), bit 3 foot down, 4-7 throttle
//   37-38  engine speed                 u16 over 0 .. 32768 rpm
#pragma once

#include <cstdint>

#include "sim/pose.h"

struct Bike;

struct RiderState {
    uint8_t bytes[rider_state_size];
};

// Byte offsets of the fields.
enum RiderStateField {
    state_frame_position = 0,
    state_frame_quaternion = 9,
    state_steering = 17,
    state_swingarm = 18,
    state_fork = 19,
    state_rider_offset = 20,
    state_rider_quaternion = 26,
    state_front_wheel = 34,
    state_rear_wheel = 35,
    state_gear = 36,
    state_rpm = 37,
};

inline constexpr int state_gear_rider_down = 7;
inline constexpr int state_foot_down = 8;

// v clamped to [0, 1], stored in `bytes` bytes as round(v * (2^(8 bytes) - 1)).
void put_fraction(uint8_t *out, double v, int bytes);
double get_fraction(const uint8_t *in, int bytes);

// The gear and flags byte of a simulated bike.
int encode_gear_byte(const Bike *bike);
// Values to record; the travel ranges are the bike model's. Positions are
// pinned to the current terrain's square.
void encode_pose_values(const DecodedPose &pose, double swingarm_travel, double fork_travel, RiderState *out);
// The record of a simulated bike as it stands now.
void encode_rider_state(const Bike *bike, RiderState *out);

// A blend of two records: positions follow f beyond 1 (extrapolation), the
// rest stops at B. The gear byte is A's. Format 4 records are not blended.
void interpolate_rider_state(RiderState *out, const RiderState &a, const RiderState &b, double f, int format = 5);
