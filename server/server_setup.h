// What the server needs before it can answer anybody: the game data, the
// track and the world its rider records live in.
#pragma once

#include <string>

#include "server/server.h"

// Game data roots and index, the track catalogue, the chosen track loaded
// and hashed; false with a log line when there is no such track.
bool load_server_track();
