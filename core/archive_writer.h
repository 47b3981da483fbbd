// Writes ".saf" archives: a text header of "size name" lines ended by "-",
// followed by the members' bytes back to back. Used by the data builder and
// by tests that need an archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveMember {
    std::string name; // game name with "/" separators
    std::vector<uint8_t> data;
};

// The whole archive as bytes.
std::vector<uint8_t> archive_bytes(const std::vector<ArchiveMember> &members);
// False when the file cannot be written completely.
bool write_archive(const char *path, const std::vector<ArchiveMember> &members);
