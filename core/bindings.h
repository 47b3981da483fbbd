// Named inputs and their mapping onto the nine rider controls.
#pragma once

#include <string>

struct AxisHandle;
struct Window;

enum Control {
    control_steer,
    control_throttle,
    control_front_brake,
    control_rear_brake,
    control_shift,
    control_clutch,
    control_sit,
    control_back_up,
    control_lean,
    control_count
};

struct InputBinding {
    const char *display_name;
    const char *config_key;
    const char *key_name;  // interned, or null
    int key_id;            // -1 when unbound
    const char *axis_name; // interned, or null
    AxisHandle *axis;
    float axis_min;
    float axis_max;
};

struct ControlBinding {
    InputBinding input;
    int control;
    float scale;
    float value; // 0..1
};

inline constexpr int control_binding_count = 12;
inline constexpr int action_binding_count = 8;

enum Action {
    action_screenshot,
    action_console,
    action_prev,
    action_next,
    action_skip,
    action_rewind,
    action_step,
    action_pause,
};

extern ControlBinding control_bindings[control_binding_count];
extern InputBinding action_bindings[action_binding_count];

// Every binding back to its default key, as at program start.
void reset_bindings();
// Clears a binding to "nothing bound" (axis range 0..1).
void clear_binding(InputBinding &b);
InputBinding *find_binding(const char *config_key);
// The key a binding has before the config changes it ("x" for throttle_key).
const char *default_key_name(const char *config_key);
// Opens the binding's key or axis on the window. A name that means nothing
// there (a typo in the config, a controller not plugged in) leaves the
// binding on its default key for this run and says so once; the name itself
// is kept, so the config still holds it when the controller comes back.
void resolve_binding(Window *window, InputBinding &b);
