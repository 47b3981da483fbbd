#include "core/rider_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/app.h"

RiderCommand controls_to_rider(const float *c, bool reverse_steering, bool sticky_dab, float current_engagement,
                               RiderControlState &state)
{
    RiderCommand r{};
    r.steer = reverse_steering ? -c[control_steer] : c[control_steer];
    r.front_brake = c[control_front_brake];
    r.rear_brake = c[control_rear_brake];
    r.throttle = c[control_throttle];
    r.sit = c[control_sit];
    if (sticky_dab) {
        // Each rise from below the middle to the middle or above toggles a held sit, for players who
        // cannot hold a key while steering.
        if (c[control_sit] >= 0.5f && state.previous_sit < 0.5f)
            state.sticky_sit_held = !state.sticky_sit_held;
        r.sit = state.sticky_sit_held ? 1.0f : 0.0f;
    }
    state.previous_sit = c[control_sit];
    r.back_up = c[control_back_up];
    r.lean = c[control_lean];
    // The clutch lets out at most 4 per second but can be pulled in at once.
    float wanted = std::clamp(1 - c[control_clutch] * 8.0f / 7.0f, 0.0f, 1.0f);
    r.clutch_engagement = wanted > current_engagement ? current_engagement + 4 * (float)tick_seconds : wanted;
    r.shift = c[control_shift] > 0.5f ? 1 : c[control_shift] < -0.5f ? -1 : 0;
    return r;
}

int next_screenshot_number(const char *const *names)
{
    int next = 0;
    for (; names && *names; names++) {
        const char *n = *names;
        if (strncasecmp(n, "screenshot", 10) != 0 || !isdigit((unsigned char)n[10]))
            continue;
        long v = strtol(n + 10, nullptr, 10);
        if (v >= 0 && v < 1000000000)
            next = std::max(next, (int)v + 1);
    }
    return next;
}
