// The suspension of the viewed rider, sampled every tick into rings of the
// last 1024 samples while the suspension graphs are on ("togglegraph"); the
// display draws them as traces.
#pragma once

inline constexpr int telemetry_samples = 1024;

struct Telemetry {
    float fork_position[telemetry_samples];  // slider travel, feet
    float fork_speed[telemetry_samples];     // feet per second
    float swingarm_angle[telemetry_samples]; // radians at the pivot
    float swingarm_speed[telemetry_samples]; // radians per second
    int next;                                // the ring entry the next sample goes to
    int count;                               // samples held, at most telemetry_samples
    int slot;                                // whose samples they are; a new rider starts the rings again
};
extern Telemetry telemetry;

// One sample of the viewed rider's bike when the graphs are on (the race tick's last step).
void capture_telemetry();
