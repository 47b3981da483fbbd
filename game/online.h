// Joins the network client to the game: the player's rider description, the
// textures other riders may wear, its work at exit, and the connection named
// on the command line.
#pragma once

// After the race, replay and robot seams are filled.
void install_online();
// At start-up's end: connects when --connect was given.
void connect_from_command_line();
