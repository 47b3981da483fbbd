// What the server needs before it can answer anybody: its options, the game
// data, the track and the world its rider records live in.
#pragma once

#include <string>

#include "server/server.h"

// False with a message for an unknown option or a bad value.
bool parse_server_arguments(int argc, const char *const *argv, ServerConfig *config, std::string *error);
// Game data roots and index, the track catalogue, the chosen track loaded
// and hashed; false with a log line when there is no such track.
bool load_server_track();
