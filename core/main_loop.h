// The frame loop: one pass draws a frame, paces itself against the clock and
// runs whole ticks of 1/128 s until the simulation catches up.
#pragma once

#include "core/app.h"

// Frame pacing: measures the wall time since the previous frame, sleeps when
// ahead, and returns the simulation step of this frame in seconds. Also
// advances the target simulation time and the game clock.
double pace_frame();

// Runs the ticks that are due (the tick clock catches up with the target).
void run_due_ticks();
// One tick: advance the tick clock, take the input events due before it,
// rebuild the controls and run the race tick.
void run_one_tick();

void handle_event(const InputEvent &e);

// The mode the frame is drawn in, after the per-frame fix-up.
void fix_view_mode();
ViewMode next_view_mode(ViewMode mode, bool editor_enabled);

// One pass of the loop; returns false when the loop should end.
bool run_frame();
void run_main_loop();

// The thirteen keys the loop and menus look up once by name.
struct FixedKeys {
    int up, down, left, right, enter, keypad_enter, esc, pause, cursor_left, cursor_right, page_up, page_down, close;
};
extern FixedKeys fixed_keys;
void reset_fixed_keys(); // every key unbound (-1), close as the close button
// Looks the keys up by their names; a name the window cannot resolve keeps its key.
void name_fixed_keys(Window *window);
