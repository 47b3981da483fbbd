/*
 * Holds the rider controls and actions with their default keys, and ties each entry to a key or
 * axis of a window. reset_bindings has to fill the tables first, since find_binding skips entries
 * whose config_key is still null. resolve_binding then turns a stored name into a key id or an
 * axis handle.
 */
#include "core/bindings.h"

#include <cstring>

#include "core/messages.h"
#include "platform/platform.h"

ControlBinding control_bindings[control_binding_count];
InputBinding action_bindings[action_binding_count];

namespace {
struct ControlDefault {
    const char *display_name;
    const char *config_key;
    int control;
    float scale;
    const char *key;
};

// Two entries may share a control with opposite scales: left and right both name control_steer,
// with +1 and -1.
const ControlDefault control_defaults[control_binding_count] = {
    {"Left", "left_key", control_steer, +1, "left"},
    {"Right", "right_key", control_steer, -1, "right"},
    {"Throttle", "throttle_key", control_throttle, +1, "x"},
    {"Front Brake", "front_brake_key", control_front_brake, +1, "c"},
    {"Rear Brake", "rear_brake_key", control_rear_brake, +1, "v"},
    {"Upshift", "upshift_key", control_shift, +1, "up"},
    {"Downshift", "downshift_key", control_shift, -1, "down"},
    {"Clutch", "clutch_key", control_clutch, +1, "z"},
    {"Sit/Dab", "dab_key", control_sit, +1, "right ctrl"},
    {"Back up", "back_up_key", control_back_up, +1, "b"},
    {"Lean Forward", "lean_forward_key", control_lean, -1, "n"},
    {"Lean Backward", "lean_backward_key", control_lean, +1, "m"},
};

struct ActionDefault {
    const char *display_name;
    const char *config_key;
    const char *key;
};

// Indexed by Action.
const ActionDefault action_defaults[action_binding_count] = {
    {"Screenshot", "screenshot_key", "s"}, {"Chat", "console_key", "t"},  {"Previous Bike", "prev_key", "["},
    {"Next Bike", "next_key", "]"},        {"Skip", "skip_key", "/"},     {"Rewind", "rewind_key", "\\"},
    {"Step", "step_key", "."},             {"Pause", "pause_key", "pause"},
};
} // namespace

// Leaves display_name and config_key alone, so a cleared binding can still be found by its config
// key.
void clear_binding(InputBinding &b)
{
    b.key_name = nullptr;
    b.key_id = -1;
    b.axis_name = nullptr;
    b.axis = nullptr;
    b.axis_min = 0;
    b.axis_max = 1;
}

void reset_bindings()
{
    for (int i = 0; i < control_binding_count; i++) {
        const ControlDefault &d = control_defaults[i];
        ControlBinding &c = control_bindings[i];
        c.input.display_name = d.display_name;
        c.input.config_key = d.config_key;
        clear_binding(c.input);
        c.input.key_name = intern(d.key);
        c.control = d.control;
        c.scale = d.scale;
        c.value = 0;
    }
    for (int i = 0; i < action_binding_count; i++) {
        const ActionDefault &d = action_defaults[i];
        InputBinding &b = action_bindings[i];
        b.display_name = d.display_name;
        b.config_key = d.config_key;
        clear_binding(b);
        b.key_name = intern(d.key);
    }
}

// The result points into the global tables, so changes made through it take effect there. Null
// when neither table has the key.
InputBinding *find_binding(const char *config_key)
{
    for (auto &c : control_bindings)
        if (c.input.config_key && strcmp(c.input.config_key, config_key) == 0)
            return &c.input;
    for (auto &b : action_bindings)
        if (b.config_key && strcmp(b.config_key, config_key) == 0)
            return &b;
    return nullptr;
}

// Reads the constant default tables, not the live bindings, so the answer stays the same whatever
// has been rebound.
const char *default_key_name(const char *config_key)
{
    for (const ControlDefault &d : control_defaults)
        if (strcmp(d.config_key, config_key) == 0)
            return d.key;
    for (const ActionDefault &d : action_defaults)
        if (strcmp(d.config_key, config_key) == 0)
            return d.key;
    return nullptr;
}

void resolve_binding(Window *window, InputBinding &b)
{
    // Results of an earlier call are dropped first, so a name that no longer resolves cannot keep
    // its old key or axis. A key name wins over an axis name when both are set.
    b.key_id = -1;
    b.axis = nullptr;
    if (b.key_name)
        b.key_id = key_id(window, b.key_name);
    else if (b.axis_name)
        b.axis = open_axis(window, b.axis_name);
    bool named = b.key_name || b.axis_name;
    // Nothing to report when no name was given or the name resolved. Without a config key there is
    // no default to look up.
    if (!named || b.key_id >= 0 || b.axis || !b.config_key)
        return;
    const char *fallback = default_key_name(b.config_key);
    // Only key_id changes here. It can still end up as -1 if the window does not know the default
    // key either.
    b.key_id = fallback ? key_id(window, fallback) : -1;
    show_message("Bad config line for %s: no %s named '%.200s'; using the default key '%s'", b.config_key,
                 b.key_name ? "key" : "controller axis", b.key_name ? b.key_name : b.axis_name,
                 fallback ? fallback : "");
}
