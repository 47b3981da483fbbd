// One rider slot's bike and rider: seven rigid bodies and six joints in the
// shared physics world, with the controls, drive line, setup, aids and crash
// state that the bike step works on. Lifetime: from create_bike (a rider takes
// a slot) to destroy_bike (the slot empties or the track goes).
//
// Bike axes: x to the rider's right, y up, z to the rear; a bike built at the
// origin faces -z. Game values are 32-bit floats; ODE works in doubles.
#pragma once

#include <ode/ode.h>

#include "sim/bike_catalogue.h"
#include "sim/erosion.h"

struct CollisionShape;

// Bodies, in the order every loop over them runs.
enum BikeBody {
    body_frame,
    body_front_wheel,
    body_rear_wheel,
    body_steering,
    body_lower_fork,
    body_swingarm,
    body_rider,
    bike_body_count
};

// Joints, in creation order.
enum BikeJoint {
    joint_front_axle,
    joint_rear_axle,
    joint_steering_head,
    joint_fork,
    joint_swingarm_pivot,
    joint_rider_mount,
    bike_joint_count
};

enum WheelIndex { wheel_front, wheel_rear };

// Aid flag bits; arcade physics lives in the second byte.
inline constexpr unsigned aid_steer_when_stopped = 1u << 0;
inline constexpr unsigned aid_wheelie_drive_cut = 1u << 1;
inline constexpr unsigned aid_wheelie_brake_release = 1u << 2;
inline constexpr unsigned aid_front_antilock = 1u << 3;
inline constexpr unsigned aid_rear_antilock = 1u << 4;
inline constexpr unsigned aid_auto_shift = 1u << 5;
inline constexpr unsigned aid_auto_dab = 1u << 6;
inline constexpr unsigned aid_realign = 1u << 7;
inline constexpr unsigned aid_arcade = 1u << 8;
inline constexpr unsigned default_aids = 141; // bits 0, 2, 3 and 7

inline constexpr int roost_particles_per_wheel = 64;
inline constexpr int bike_number_length = 7;
inline constexpr int crash_delay_count = 16;

struct RoostParticle {
    float position[3];
    float velocity[3];
    float size;
    float age;
    unsigned char color[4];
    int type;
};

// What the last collision pass found under one wheel.
struct WheelContact {
    float point[3];
    float normal[3];
    float slip_velocity[3]; // the wheel material's velocity at the contact point
    float load;             // the contact depth; above 0 while the wheel touches
    int surface;
    dJointFeedback feedback;
    float roost_carry; // particles owed to the next tick
};

struct BikeControls {
    float throttle;    // 0..1
    float clutch;      // 0..1, 1 = engaged
    float front_brake; // 0..1
    float rear_brake;  // 0..1
    float steer;       // -1..1
    float sit;         // 0..1
    float dab;         // 0..1, the foot-down amount
    float back_up;     // 0..1
    float lean;        // -1..1, forward negative
    int gear;          // index into the gear ratios
    int last_shift_input;
};

struct DriveLine {
    float clutch_reference_angle;
    float engine_speed; // rad/s
    float engine_inertia;
    float final_drive;
};

struct SuspensionSetup {
    float fork_hs_compression;
    float fork_ls_compression;
    float fork_hs_rebound;
    float fork_ls_rebound;
    float fork_spring_rate;
    float fork_preload;
    float fork_oil_level;
    float shock_hs_compression;
    float shock_ls_compression;
    float shock_hs_rebound;
    float shock_ls_rebound;
    float shock_spring_rate;
    float shock_preload;
    float rider_vertical_spring;
    float rider_vertical_damping;
    float rider_forward_spring;
    float rider_forward_damping;
};

// A growable array owned by the bike for the robot and timing code.
struct BikeArray {
    void *data;
    int count;
    int capacity;
    int element_size;
};

struct StabilitySetup {
    float total_mass;
    float roll_damping;
    float leveling;
    float roll_limit_factor;
    float roll_limit_angle;
    float steering_damping;
    float steering_strength;
    float max_steering_force;
    float direct_steering;
    float slow_damping_speed;
    float slow_damping_factor;
    float landing_damping_falloff;
    float landing_damping_factor;
    float auto_clutch_rpm;
    float front_brake_torque;
    float rear_brake_torque;
    float max_dab_speed; // ft/s
    float full_lock_speed;
    float restricted_lock_speed;
    float restricted_lock_angle;
};

// Drawing handles belong to the renderer; the simulation only carries them.
struct BikeResources {
    CollisionShape *shapes[bike_body_count]; // by BikeBody; any may be null
    void *models[16];
    unsigned textures[4];        // rider, head, bike, wheels
    unsigned texture_maps[4][2]; // normal and specular companions
    char number[bike_number_length + 1];
    unsigned number_plate;
};

struct FootPoint {
    float position[3];
    float velocity[3];
};

struct Bike {
    BikeModel model;

    dBodyID bodies[bike_body_count];
    dJointID joints[bike_joint_count];
    dJointFeedback feedback[bike_joint_count];

    WheelContact wheels[2]; // by WheelIndex

    BikeControls controls;
    DriveLine drive;
    SuspensionSetup suspension;

    BikeArray arrays[4]; // [0] 4-byte elements, the rest 20-byte
    int robot_state[4];  // cleared by every bike contact
    int robot_markers[3];

    StabilitySetup stability;

    BikeResources resources;

    int slot;

    int settled;
    float landing_multiplier;
    int airborne_since;
    int landed_at;
    int crash_timer; // ticks; above 0 while crashed
    int crash_count;
    FootPoint feet[2]; // left, right
    float rider_velocity_ring[4][3];
    int finished;
    float contact_timer; // ticks, decays toward 0
    float front_limit;   // 0..1
    float activity;      // 1 simulated, 0.25 or less not
    int last_bike_contact_tick;
    int first_bike_contact_tick; // -1 until the first
    RoostParticle roost[2][roost_particles_per_wheel];
    ErosionWheel erosion[2]; // by WheelIndex: ruts on their way to the ground

    unsigned aids;
    float mass_distribution; // share of the rider's mass in the rider body
};

// What building a bike reaches outside the simulation: the renderer's models
// and textures. Unset entries do nothing, so bikes build headless.
struct BikeSeams {
    void (*prepare_files)(Bike *bike, const char *rider_texture, const char *head_texture, const char *bike_texture,
                          const char *wheel_texture);
    void (*release_files)(Bike *bike);
    // Puts the foot points at the fallen rider's feet (the rider figure);
    // without it they start on the footpegs.
    void (*place_crash_feet)(Bike *bike);
};
extern BikeSeams bike_seams;

// Extra ticks on the ground after the n-th crash; set only by a race server.
extern int crash_extra_delay[crash_delay_count];

// Never fails for a bad name: the catalogue's fallback applies. Needs the world.
Bike *create_bike(const char *model_name, int slot, const char *number, const char *rider_texture,
                  const char *head_texture, const char *bike_texture, const char *wheel_texture);
void destroy_bike(Bike *bike);
// At rest at the origin, facing -z, every control and state cleared.
void reset_bike(Bike *bike);
// Gives a freshly reset bike its heading: sets each body's rotation, and turns
// its position about the origin.
void rotate_bike(Bike *bike, float x, float y, float z, float angle);
void move_bike(Bike *bike, float dx, float dy, float dz);

void activate_bike(Bike *bike);
void deactivate_bike(Bike *bike);
// Online contact with the local player's bike.
void toggle_bike_activity(Bike *bike);
// Each tick for every remote rider.
void fade_out_bike(Bike *bike);
bool bike_is_active(const Bike *bike);

// The rider leaves the bike: the mount lets go, the feet are placed, and the
// rider stays down for crash_rest_timer ticks plus any extra delay; below
// that on the crash timer he is pulled back onto his bike.
inline constexpr int crash_rest_timer = 512;
void crash_bike(Bike *bike);
bool bike_crashed(const Bike *bike);
// The feet at the fallen rider's feet, moving with the rider body.
void place_fallen_feet(Bike *bike);
// Puts the rider body at its rest point on the frame and attaches the mount.
void reattach_rider(Bike *bike);

// The rider's share of mass between body and frame: 0.33..0.5.
// The body's model position: where a reset bike has it.
const float *bike_body_rest_position(const Bike *bike, int body);

void set_bike_masses(Bike *bike, float mass_distribution);
float bike_total_mass(const Bike *bike);
// |frame velocity|, ft/s.
float bike_speed(const Bike *bike);

// The frame's lean: 0 upright, negative leaning to the rider's right.
float bike_lean_angle(dBodyID frame);
