// The rider's setup turned into the physical values the bike step reads:
// suspension clickers and springs, sprockets, brakes, stability aids and the
// rider's own springs. Every setter takes the menu number of its setting,
// converts it and clamps the result; nothing is ever refused.
#pragma once

struct Bike;
struct BikeSetup;

// Copies every setting of the block into the bike, each through the physics
// its row in core/setup.def names (the stability preset is already applied
// to the block), unless the bike is moving: then the mechanic refuses, and
// says so when he was asked less than 10 s before. `now` is the program
// clock in seconds. True when applied.
bool apply_setup(Bike *bike, const BikeSetup &setup, double now, bool connected = false);
// Forget the last refusal (a new run of the program).
void reset_setup_refusals();

// Applies the player's settings to his bike, on the program clock; arcade
// physics stays off while connected to a race server.
bool apply_settings(Bike *bike);

// The setters the demo replays and the network client call on their own;
// the others are reached through apply_setup only.
void set_roll_damping(Bike *bike, float v);
void set_roll_limit_angle(Bike *bike, float degrees);
void set_arcade(Bike *bike, int yes, bool connected);
void set_stop_wheelies(Bike *bike, int bits);
void set_full_lock_speed(Bike *bike, float v);
void set_restricted_lock_speed(Bike *bike, float v);
void set_restricted_lock(Bike *bike, float degrees);
void set_max_dab_speed(Bike *bike, float mph);
void set_sprockets(Bike *bike, float front_adjustment, float rear_adjustment);
// The clickers take 0..100 settings; 50 is the model's own damping.
void set_fork(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
              float spring_rate, float preload, float oil_level);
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
