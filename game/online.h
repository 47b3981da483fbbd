// Joins the network client to the game: its seams in the loop, the menus and
// the console, the player's rider description, the textures other riders may
// wear, and the connection named on the command line.
#pragma once

// After the race, replay and robot seams are filled.
void install_online();
// At start-up's end: connects when --connect was given.
void connect_from_command_line();
