// Headless rides: bikes of one model on a track (or on flat ground) played by
// a control script and stepped as fast as the machine allows, with the same
// race-tick order as the game. Used by the trialto-ride tool, its tests and
// the ride benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/setup.h"
#include "sim/collision.h"
#include "sim/pack_collision.h"
#include "sim/rider_script.h"

struct Bike;

struct RideOptions {
    std::string track; // a track directory, or "flat"
    std::string bike;
    std::string script; // file name
    double seconds = 0;
    int bikes = 1;
    int gate = 0;
    std::string setup; // file name; empty takes the settings' defaults
    int every = 16;
    float drop = 0;  // feet above the ground
    float speed = 0; // ft/s forward
};

// False with a message for a missing or bad argument.
bool parse_ride_options(int argc, char **argv, RideOptions *out, std::string *error);

struct RideScene {
    std::vector<Bike *> bikes;
    std::vector<ScriptPlayer> players;
    RiderScript script;
    BikeSetup setup;
    int tick = 0;
    double world_step_seconds = 0; // wall time spent in the world steps
    BikePack pack;                 // the collision order of the current tick
    bool open = false;
};

// Loads the ground and the gates, builds the bikes at their grid places and
// applies the setup. False with a message.
bool open_ride_scene(RideScene *scene, const RideOptions &options, std::string *error);
// One race tick: controls, collisions (with the race tick's pack step), the
// world step, the bike steps.
void ride_tick(RideScene *scene);
// False when some body's state is no longer finite; *bike says which bike.
bool ride_scene_finite(const RideScene &scene, int *bike);
// FNV-1a over every body's position and velocities.
uint64_t ride_scene_hash(const RideScene &scene);
void close_ride_scene(RideScene *scene);

// The whole tool: arguments, ride, CSV on out, messages and timing on err.
// Returns the exit status.
int ride_main(int argc, char **argv, FILE *out, FILE *err);
