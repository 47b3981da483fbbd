// Joins the editor to the game's loop, track loading and quit page.
#pragma once

struct InputEvent;
struct Window;

// Joins the editor to track loading; the window (may be null in tests)
// names the keys and the pointer.
void install_editor(Window *window);
void close_editor_input();
// An event in the editor view; true when the editor took it.
bool editor_event(const InputEvent &e);
// One tick of the loop in the editor view.
void editor_loop_step();
// Leaving the editor view: every bike lifted clear of the edited ground.
void settle_bikes();
// The editor's track changed since its last save (the quit page warns).
bool editor_track_modified();
