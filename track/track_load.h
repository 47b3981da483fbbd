// The loaded track: one at a time, loaded whole in a fixed order with the
// player kept informed, and released whole. Only the track's own data: what
// the renderer, the editor and the robots add to a track their callers set up
// around it, so loading runs headless for the simulation, the tools and the tests.
#pragma once

#include <cstdint>
#include <string>

#include "track/track_hash.h"

struct LoadedTrack {
    std::string dir;  // game name without "@"; empty when none is loaded
    std::string name; // shown name
    uint8_t hash[track_hash_size];
    bool reload_requested; // the next reset loads the track again
};

extern LoadedTrack current_track;

// Loads every file of the track directory (without "@"); false when its
// ground cannot be loaded, and then no track is loaded. The renderer's roost
// billboards, when wanted, are made before it: they take the first billboards.
bool load_track(const std::string &dir);
// Releases everything load_track made; harmless without a track.
void unload_track();
bool track_is_loaded();
const uint8_t *track_hash();
// Writes "@<dir>.trackinfo"; nothing without a track.
void save_track_info();
// The text save_track_info writes.
std::string track_info_text();
