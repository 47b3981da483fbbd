// The frame loop: one pass draws a frame, paces itself against the clock and
// runs whole ticks of 1/128 s until the simulation catches up.
#pragma once

#include <functional>

#include "core/app.h"
#include "core/fixed_keys.h"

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

// The tick the loop paces, the race's own. The pacing and event-delivery
// tests put a counter here, which reads the controls each tick sees.
extern void (*loop_race_tick)();
// How the loop draws the frame's view: ui/frame_draw.cpp's draw_view. Tests
// that ride long races draw only some of the frames through here.
extern std::function<void(ViewMode mode, int viewed_slot)> loop_draw_view;
