/*
 * Keeps the ids of the fixed keys in one global that the rest of the program compares pressed keys
 * against. One function puts the ids at their start values, the other overwrites those the window
 * can resolve by name.
 */
#include "core/fixed_keys.h"

#include "platform/platform.h"

FixedKeys fixed_keys;

void reset_fixed_keys()
{
    // The values go by position, in the member order of FixedKeys.
    fixed_keys = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, event_close};
}

void name_fixed_keys(Window *window)
{
    FixedKeys &k = fixed_keys;
    struct {
        int *id;
        const char *name;
    } fixed[] = {{&k.up, "up"},
                 {&k.down, "down"},
                 {&k.left, "left"},
                 {&k.right, "right"},
                 {&k.enter, "enter"},
                 {&k.keypad_enter, "keypad enter"},
                 {&k.esc, "esc"},
                 {&k.pause, "pause"},
                 {&k.cursor_left, "cursor-left"},
                 {&k.cursor_right, "cursor-right"},
                 {&k.page_up, "page up"},
                 {&k.page_down, "page down"},
                 {&k.close, "close"}};
    for (auto &f : fixed) {
        int id = key_id(window, f.name);
        if (id >= 0)
            *f.id = id;
    }
}
