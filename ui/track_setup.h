// The race's track as the game loads it: the renderer's and the editor's
// parts around the track's own data, in the order the textures, the
// billboards and the editor's state rely on.
#pragma once

#include <string>

// What the program has brought up. The map follows the heads-up display
// (load_hud) and the editor the "--editor" flag.
struct TrackSetupParts {
    bool texture_generations = false; // a track's textures are a generation of their own (the game)
    bool scenery_render = false;      // roost billboards and the scenery's render state
};

// Makes the race reset load and release its track through the two below.
void install_track_setup(TrackSetupParts parts);
// False when the track cannot be loaded; then no track is loaded.
bool load_track_for_game(const std::string &dir);
// Harmless without a track.
void release_track_for_game();
