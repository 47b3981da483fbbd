// The start-up self-check: every seam of every seam record, by name, and
// which of them are still unset once the game is up. An unset seam does
// nothing, silently; the check says which.
#pragma once

#include <array>
#include <string>
#include <vector>

struct SeamEntry {
    const char *name; // "Record.member"
    bool (*is_set)();
};

// Seams that wait for work still to come, and only those; none now. A seam
// named here is reported as waiting instead of as a fault.
inline constexpr std::array<const char *, 0> waiting_seams{};

const std::vector<SeamEntry> &seam_table();
// The names of the seams that are unset now.
std::vector<std::string> unset_seams();
bool seam_is_waiting(const std::string &name);
// Logs each unset seam by name, marking those that are waiting.
void log_unset_seams();
