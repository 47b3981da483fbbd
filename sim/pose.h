// Posing a bike from recorded rider states: a demo rider, the ghost or a
// remote player. The 39-byte state of format 5 (and the 26-byte state of
// demo format 4) is decoded and its pose put onto the seven bodies.
#pragma once

#include <cstdint>

struct Bike;

inline constexpr int rider_state_size = 39;
inline constexpr int rider_state_v4_size = 26;

// One state as numbers; angles in radians, positions in feet.
struct DecodedPose {
    double frame_position[3];
    double frame_quaternion[4]; // w, x, y, z; unit length
    double steering_angle;
    double swingarm_angle;
    double fork_position;  // 0 extended, negative compressed
    bool has_rider_offset; // format 5: offset and quaternion; format 4: travel
    double rider_offset[3];
    double rider_quaternion[4];
    double rider_travel; // 0..1 along the model's travel range
    double front_wheel_angle;
    double rear_wheel_angle;
    int gear_byte; // bits 0-2 gear (7 = rider down), bit 3 foot down, 4-7 throttle
    double rpm;
};

// Positions are decoded over the current terrain's square.
void decode_pose(const Bike *bike, const uint8_t *record, int format, DecodedPose *out);
// The gear and flags byte of a record of that format.
int pose_gear_byte(const uint8_t *record, int format);

// Gear field 7: the rider is down (the mount lets go, the crash timer comes
// from the throttle nibble); anything else rides, remounting him first, with
// the gear and throttle of the byte.
void take_gear_byte(Bike *bike, int gear_byte);

// Places all seven bodies from one record and takes over its crash state,
// gear, throttle and engine speed.
void pose_from_state(Bike *bike, const uint8_t *record, int format);
// P is the pose for this tick, A and B the records around it `span` ticks
// apart. An inactive bike is posed and moves as from A to B; an active one
// (hit online) is simulated and pulled towards P.
void pose_from_states(Bike *bike, const uint8_t *p, const uint8_t *a, const uint8_t *b, int span, int format);
