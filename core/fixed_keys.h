// The thirteen keys the loop, the menus and the console look up once by name.
#pragma once

struct Window;

struct FixedKeys {
    int up, down, left, right, enter, keypad_enter, esc, pause, cursor_left, cursor_right, page_up, page_down, close;
};
extern FixedKeys fixed_keys;
void reset_fixed_keys(); // every key unbound (-1), close as the close button
// Looks the keys up by their names; a name the window cannot resolve keeps its key.
void name_fixed_keys(Window *window);
