// The menu pages and what their items do in the race, the demos, the bike,
// the window and the connection; and the keys and pointer moves the loop
// hands to the open page.
#pragma once

#include <functional>
#include <string>

#include "core/menu.h"

// Builds the items of app.menu_page when it changed since the last call.
void sync_menu_page();
// Opens a page (or closes the menu with -1); the selection goes to the top.
void open_menu_page(int page);
// Opens the choose page over a choice list; choosing an entry selects it in
// the list and runs `changed`, then returns to the page that was open.
void open_choose_page(const char *title, ChoiceSetting *list, std::function<void()> changed);
// One key press while a page is open (typed characters are their code).
void menu_key(int key);
// The pointer moved without its button: the item under it is selected.
void menu_pointer(float x, float y);
// Once per frame: a moved pointer drags (button held) or selects.
void menu_pointer_frame();

std::string current_settings_text();
// Runs the "Start" of the race page: closes the menu and starts the race.
void start_menu_race();
void start_menu_time_trial();
// How the pages start a race: the race's own reset. The menu tests record
// the calls here instead of loading a track.
extern bool (*menu_reset_race)(const int *lineup, bool play_demo, bool record, int time_limit_ticks, int laps,
                               int skill);

// How the series screen enters or practises the series' next event: the
// series' own race. The menu tests record the calls here.
extern bool (*menu_series_event)(int index, bool enter);

// A new bike, number, name or paint from the Bike Setup pages or the
// console: the bike is rebuilt after the frame's ticks, and a connected
// client tells the server.
void local_rider_changed();
// The settings the race set-up reads, as they stand when the player
// connects; then the connection to the server in settings.server_name.
void take_connection_settings();
void connect_to_named_server();
