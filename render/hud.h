// The heads-up display drawn over the scene: the riding display of the viewed
// rider (tachometer and gear, pit board, riders just ahead, track map, start
// banner), the timing lines and the message lines; and the title screen with
// the status line shown while loading and shutting down. The figures and
// texts are worked out headless (render/hud_text.cpp); only drawing needs GL.
#pragma once

#include <string>
#include <vector>

#include "core/app.h"

struct GateProgress;

// ---- Start-up and shutdown ----

// Loads the fonts and the display pictures.
void load_hud();
// Lets go of the fonts; nothing is drawn with them afterwards.
void release_hud();
// The track's map, while the display is loaded (a program without it draws no map).
void load_track_minimap(const char *name);
// The map's texture goes with the track's textures.
void forget_track_minimap();

// ---- Drawing ----

// Over the scene: the riding display (rider and chase views, when the viewed
// slot has a bike) and the overlay of every view.
void draw_hud(ViewMode mode, int viewed_slot, int width, int height);
// "Paused" across the middle of the view.
void draw_paused(int width, int height);
// The title screen with the status line, on a cleared frame.
void draw_status_screen(const char *text, int width, int height);

// ---- Figures and texts (headless) ----

// "%d:%02d.%03d" of a tick count (negative counts show as 0).
std::string race_clock_text(int ticks);
// "%d:%02d.%d": minutes, seconds and tenths.
std::string tenths_text(double seconds);

// Place of a slot in the standings (0 the leader), -1 when not listed.
int standings_place(int slot);
// The best lap of a rider in seconds, lap 1 never counting; 0 when none.
double best_lap_seconds(const GateProgress &gates, int start_tick);

// The lines written on the pit board for a slot.
std::vector<std::string> pit_board_lines(int slot);
// " %.5s (%.1f) " for each rider placed ahead within 3 s at the slot's last
// gate, which he passed no more than 15 s before; "" when none.
std::string riders_ahead_text(int slot);
// The visible message lines, oldest first.
std::vector<std::string> visible_messages();
// The shown name of a slot's rider: the number on his plate.
std::string rider_name(int slot);
// Gear picture cell of the 3 x 3 shifter sheet: column and row.
void gear_cell(int gear, int *column, int *row);
// Clockwise needle angle of the tachometer in degrees: 8000 rpm points up.
float needle_degrees(float rpm);
