// Reading the header of a ".saf" archive: "size name" lines ended by a line
// holding "-" alone, followed by the members' bytes back to back.
#pragma once

#include <string>
#include <vector>

struct DataStream;

inline constexpr int archive_line_max = 1024; // 1023 bytes and the newline

struct ArchiveEntry {
    std::string name; // "/" runs collapsed
    long offset;      // from the start of the archive
    long size;
};

// Reads the header from the start of the stream. False when it is malformed
// (a line without a newline, a member line not starting with a number, a
// negative size or offsets that overflow); then members holds nothing.
bool read_archive_header(DataStream *stream, std::vector<ArchiveEntry> &members);
