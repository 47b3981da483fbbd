// How the nine control values of a tick become the commands given to the
// local rider's bike.
#pragma once

struct RiderCommand {
    float steer;
    float front_brake;
    float rear_brake;
    float throttle;
    float sit;
    float back_up;
    float lean;
    float clutch_engagement; // 1 fully engaged
    int shift;               // +1 up, -1 down, 0 none
};

// What the command conversion remembers from tick to tick.
struct RiderControlState {
    bool sticky_sit_held = false;
    float previous_sit = 0;
};

RiderCommand controls_to_rider(const float *controls, bool reverse_steering, bool sticky_dab,
                               float current_engagement, RiderControlState &state);

// One more than the largest n of the names "screenshot<n>..." in a file list
// (null-terminated), 0 when there is none.
int next_screenshot_number(const char *const *names);
