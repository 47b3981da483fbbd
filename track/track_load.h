// The loaded track: one at a time, loaded whole in a fixed order with the
// player kept informed, and released whole. What the renderer, the editor
// and the robots add to a track is reached through seams, so loading runs
// headless for the simulation, the tools and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "track/track_hash.h"

struct LoadedTrack {
    std::string dir;  // game name without "@"; empty when none is loaded
    std::string name; // shown name
    uint8_t hash[track_hash_size];
    bool reload_requested; // the next reset loads the track again
};

extern LoadedTrack current_track;

struct TrackSeams {
    std::function<void()> create_roost_billboards;
    std::function<void(const char *map_name)> load_minimap;
    std::function<void()> free_minimap;
    std::function<unsigned long()> texture_memory;  // bytes, for the debug log
    std::function<void()> start_texture_generation; // before a track is loaded
    std::function<void()> prepare_editor;
    std::function<void()> release_editor;
    std::function<void()> free_line_tables;
};
extern TrackSeams track_seams;

// Loads every file of the track directory (without "@"); false when its
// ground cannot be loaded, and then no track is loaded.
bool load_track(const std::string &dir);
// Releases everything load_track made; harmless without a track.
void unload_track();
bool track_is_loaded();
const uint8_t *track_hash();
// Writes "@<dir>.trackinfo"; nothing without a track.
void save_track_info();
// The text save_track_info writes.
std::string track_info_text();
