/*
 * Builds a whole archive in memory and saves it, checking the member names before the file is
 * opened.
 */
#include "core/archive_writer.h"

#include <cstdio>
#include <string>

std::vector<uint8_t> archive_bytes(const std::vector<ArchiveMember> &members)
{
    std::string header;
    for (const ArchiveMember &m : members)
        header += std::to_string(m.data.size()) + " " + m.name + "\n";
    header += "-\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    // Same order as the header lines: no offsets are stored, so a reader gets them by adding up
    // sizes.
    for (const ArchiveMember &m : members)
        out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

bool write_archive(const char *path, const std::vector<ArchiveMember> &members)
{
    for (const ArchiveMember &m : members)
        // The header is line based: a name holding a newline would be split in two.
        if (m.name.empty() || m.name.find('\n') != std::string::npos || m.name.size() > 1000)
            return false;
    std::vector<uint8_t> bytes = archive_bytes(members);
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    if (fclose(f) != 0)
        ok = false;
    if (!ok)
        remove(path);
    return ok;
}
