// The rider's setup turned into the physical values the bike step reads:
// suspension clickers and springs, sprockets, brakes, stability aids and the
// rider's own springs. Every setter takes the menu number of its setting,
// converts it and clamps the result; nothing is ever refused.
#pragma once

struct Bike;
struct BikeSetup;

// Every setting of the setup, as the menus and config file hold them.
struct SetupValues {
    float leveling;
    float roll_damping;
    float roll_limit_angle; // degrees
    float roll_limit_factor;
    float steering_damping;
    float steering_strength;
    float max_steering_force;
    int arcade;
    int front_antilock;
    int rear_antilock;
    int stop_wheelies; // 0 no, 3 yes, 2 front only
    int auto_shift;
    int auto_dab;
    int auto_align;
    float direct_steering;
    float slow_damping_speed;
    float slow_damping_factor;
    float land_damping_falloff;
    float land_damping_factor;
    float full_lock_speed;
    float restricted_lock_speed;
    float restricted_lock; // degrees
    float auto_clutch_rpms;
    float brake_torque;
    float rear_brake_torque;
    float max_dab_speed; // mph
    float front_sprocket_adjustment;
    float rear_sprocket_adjustment;
    float fork_compression; // the fork's and shock's clickers and springs: 0..100
    float fork_slow_compression;
    float fork_rebound;
    float fork_slow_rebound;
    float fork_spring_rate;
    float fork_preload;
    float fork_oil_level;
    float shock_compression;
    float shock_slow_compression;
    float shock_rebound;
    float shock_slow_rebound;
    float shock_spring_rate;
    float shock_preload;
    float rider_yspring;
    float rider_zspring;
    float rider_ydamping;
    float rider_zdamping;
    float rider_mass_distribution;
};

// Copies every value into the bike, unless the bike is moving: then the
// mechanic refuses, and says so when he was asked less than 10 s before.
// `now` is the program clock in seconds. True when applied.
bool apply_setup(Bike *bike, const SetupValues &values, double now, bool connected = false);
// Forget the last refusal (a new run of the program).
void reset_setup_refusals();

// The values of a settings block (the stability preset is already applied to it).
SetupValues setup_values(const BikeSetup &setup);
// Applies the player's settings to his bike, on the program clock; arcade
// physics stays off while connected to a race server.
bool apply_settings(Bike *bike);

void set_leveling(Bike *bike, float v);
void set_roll_damping(Bike *bike, float v);
void set_roll_limit_angle(Bike *bike, float degrees);
void set_roll_limit_factor(Bike *bike, float v);
void set_steering_damping(Bike *bike, float v);
void set_steering_strength(Bike *bike, float v);
void set_max_steering_force(Bike *bike, float v);
void set_arcade(Bike *bike, int yes, bool connected);
void set_front_antilock(Bike *bike, int yes);
void set_rear_antilock(Bike *bike, int yes);
void set_stop_wheelies(Bike *bike, int bits);
void set_auto_shift(Bike *bike, int yes);
void set_auto_dab(Bike *bike, int yes);
void set_auto_align(Bike *bike, int yes);
void set_direct_steering(Bike *bike, float v);
void set_slow_damping_speed(Bike *bike, float v);
void set_slow_damping_factor(Bike *bike, float v);
void set_land_damping_falloff(Bike *bike, float v);
void set_land_damping_factor(Bike *bike, float v);
void set_full_lock_speed(Bike *bike, float v);
void set_restricted_lock_speed(Bike *bike, float v);
void set_restricted_lock(Bike *bike, float degrees);
void set_auto_clutch_rpms(Bike *bike, float v);
void set_front_brake_torque(Bike *bike, float v);
void set_rear_brake_torque(Bike *bike, float v);
void set_max_dab_speed(Bike *bike, float mph);
void set_sprockets(Bike *bike, float front_adjustment, float rear_adjustment);
// The clickers take 0..100 settings; 50 is the model's own damping.
void set_fork(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
              float spring_rate, float preload, float oil_level);
void set_shock(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
               float spring_rate, float preload);
void set_rider_springs(Bike *bike, float yspring, float zspring);
void set_rider_damping(Bike *bike, float ydamping, float zdamping);
void set_rider_mass_distribution(Bike *bike, float d);

// A new bike's setup and aids, before any settings are applied.
void set_default_setup(Bike *bike);

// Readings shown beside the setup sliders, for a slider value v (0..100).
void fork_spring_reading(const Bike *bike, float v, char *out, int size);
void fork_preload_reading(const Bike *bike, float v, char *out, int size);
void fork_oil_level_reading(const Bike *bike, float v, char *out, int size);
void shock_spring_reading(const Bike *bike, float v, char *out, int size);
void shock_preload_reading(const Bike *bike, float v, char *out, int size);
void front_sprocket_reading(const Bike *bike, float adjustment, char *out, int size);
void rear_sprocket_reading(const Bike *bike, float adjustment, char *out, int size);
