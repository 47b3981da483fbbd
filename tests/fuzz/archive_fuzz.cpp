// The ".saf" header reader on arbitrary bytes: it must finish, and every
// member it accepts must lie after the header with a size that fits a long.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/archive.h"
#include "core/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataStream *s = open_memory_data(data, size);
    if (!s)
        return 0;
    std::vector<ArchiveEntry> members;
    bool ok = read_archive_header(s, members);
    long header = data_position(s);
    close_data(s);
    if (!ok && !members.empty())
        abort();
    long previous_end = header;
    for (const ArchiveEntry &m : members) {
        if (m.size < 0 || m.offset != previous_end)
            abort();
        previous_end = m.offset + m.size;
    }
    return 0;
}
