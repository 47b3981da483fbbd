#include "core/archive.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"

static std::string collapse_slashes(const char *name)
{
    std::string out;
    for (const char *p = name; *p; p++)
        if (*p != '/' || out.empty() || out.back() != '/')
            out += *p;
    return out;
}

// One member line "size<separator>name"; false when it does not start with a number.
static bool parse_member_line(char *line, long *size, std::string *name)
{
    char *end;
    errno = 0;
    long long n = strtoll(line, &end, 10);
    if (end == line || errno == ERANGE)
        return false;
    // A negative size would move the following members backwards over the
    // header; such an archive is not one we wrote.
    if (n < 0 || n > LONG_MAX)
        return false;
    *size = (long)n;
    if (*end && *end != '\n')
        end++; // the one separator character
    char *nl = strchr(end, '\n');
    if (nl)
        *nl = 0;
    *name = collapse_slashes(end);
    return true;
}

bool read_archive_header(DataStream *s, std::vector<ArchiveEntry> &members)
{
    members.clear();
    char line[archive_line_max];
    long data_size = 0;
    for (;;) {
        if (!get_line(s, line, sizeof line))
            break;
        size_t length = strlen(line);
        // A short strlen also catches a zero byte inside the line.
        if (length == 0 || line[length - 1] != '\n')
            break;
        if (strcmp(line, "-\n") == 0) {
            long header = data_position(s);
            for (ArchiveEntry &m : members) {
                if (m.offset > LONG_MAX - header)
                    return members.clear(), false;
                m.offset += header;
            }
            return true;
        }
        ArchiveEntry m;
        if (!parse_member_line(line, &m.size, &m.name))
            break;
        m.offset = data_size;
        if (m.size > LONG_MAX - data_size)
            break;
        data_size += m.size;
        members.push_back(std::move(m));
    }
    members.clear();
    return false;
}
