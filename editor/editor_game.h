// Joins the editor to the game's loop, track loading and quit page.
#pragma once

struct Window;

// Fills the seams; the window (may be null in tests) names the keys and the pointer.
void install_editor(Window *window);
void close_editor_input();
