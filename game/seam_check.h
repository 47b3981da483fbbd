// The start-up self-check: every seam of every seam record, by name, and
// which of them are still unset once the game is up. An unset seam does
// nothing, silently; the check says which.
#pragma once

#include <string>
#include <vector>

struct SeamEntry {
    const char *name; // "Record.member"
    bool (*is_set)();
};

// Seams that wait for work still to come, and only those: the online client
// (net/), the track editor (editor/), and the ground's normal and low-detail
// textures and decals of the display. Empty once those have landed.
inline const char *const waiting_seams[] = {
    // The online client.
    "Seams.network_step",
    "Seams.server_tick_estimate",
    "ConsoleSeams.send_chat",
    "ConsoleSeams.request_file_send",
    "MenuSeams.connect",
    "MenuSeams.disconnect",
    "MenuSeams.request_restart",
    "RaceSeams.state_age_ticks",
    // The track editor.
    "Seams.editor_key",
    "Seams.editor_step",
    "Seams.settle_bikes",
    "MenuSeams.track_modified",
    "TrackSeams.prepare_editor",
    "TrackSeams.release_editor",
    // The ground's normal and low-detail textures and decals.
    "GroundSeams.create_normal_texture",
    "GroundSeams.create_low_detail_textures",
    "GroundSeams.update_byte_normal",
    "GroundSeams.write_decals",
};

const std::vector<SeamEntry> &seam_table();
// The names of the seams that are unset now.
std::vector<std::string> unset_seams();
bool seam_is_waiting(const std::string &name);
// Logs each unset seam by name, marking those that are waiting.
void log_unset_seams();
