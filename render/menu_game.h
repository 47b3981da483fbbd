// Joins the menus to the game at start-up, once the renderer, the track
// catalogue and the file index are up: the lists they choose from.
#pragma once

#include <string>

struct NumberSetting;

void install_menus();
// Refills the rider, helmet, bike and wheel graphics lists for the chosen
// bike, selecting the variants the setup names.
void fill_graphics_lists();
// A new bike model: its graphics list is filled again, the default paint chosen.
void refill_bike_graphics();
// The physical reading beside a suspension or gearing item ("" when none).
std::string setup_reading(const NumberSetting &n);
// The window to the mode chosen on the graphics page.
void switch_to_chosen_mode();
