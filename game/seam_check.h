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

// Seams that wait for work still to come, and only those: the ground's
// normal and low-detail textures, while the ground is painted on the CPU.
// Empty once those have landed.
inline const char *const waiting_seams[] = {
    "GroundSeams.create_normal_texture",
    "GroundSeams.create_low_detail_textures",
    "GroundSeams.update_byte_normal",
};

const std::vector<SeamEntry> &seam_table();
// The names of the seams that are unset now.
std::vector<std::string> unset_seams();
bool seam_is_waiting(const std::string &name);
// Logs each unset seam by name, marking those that are waiting.
void log_unset_seams();
