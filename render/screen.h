// The frame's first GL steps: the viewport, the clear colour and the state the
// rest of the drawing code expects.
#pragma once

// The sky-blue the game clears to where nothing else is drawn.
inline constexpr float clear_colour[4] = {0.196078f, 0.6f, 0.8f, 0.0f};

// Clear colour, back-face culling, byte-aligned pixel rows; flat shading when asked.
void init_screen_state(bool flat_shading);
void set_viewport(int width, int height);
void clear_screen();
// Reads the colour buffer as RGB rows, bottom row first (GL's order).
bool read_screen_rgb(int width, int height, unsigned char *pixels);
