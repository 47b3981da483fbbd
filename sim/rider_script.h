// Control scripts for headless rides: lines "TIME CONTROL VALUE" (seconds
// from the start, ascending), each control keeping its value until the next
// line for it; "#" starts a comment. The values are the control channels as
// a player's bindings make them, so they go through the same conversion.
#pragma once

#include <string>
#include <vector>

#include "core/rider_controls.h"

struct Bike;

struct ScriptEvent {
    double time;
    int control; // Control
    float value;
};

struct RiderScript {
    std::vector<ScriptEvent> events;
};

// False with "line N: ..." in *error for an unknown control, a bad number or
// a time before the previous line's.
bool parse_rider_script(const std::string &text, RiderScript *out, std::string *error);
// The Control of a script name, or -1.
int script_control(const std::string &name);

// One bike played by a script.
struct ScriptPlayer {
    size_t next = 0;
    float channels[9] = {};
    RiderControlState state;
};
// Takes the lines due by `time` and gives the bike this tick's commands.
void play_rider_script(const RiderScript &script, ScriptPlayer &player, double time, Bike *bike, bool reverse_steering,
                       bool sticky_dab);
