// The text header of a demo file.
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "replay/demo.h"

namespace
{
// A whole line: at most demo_line_max characters and its newline, which is cut off.
bool header_line(DataStream *stream, std::string *out)
{
    // Room for demo_line_max characters, the newline and the terminating zero. A line of exactly
    // 1024 characters therefore still arrives with its newline, which is what the check below
    // looks for.
    char buffer[demo_line_max + 2];
    if (!get_line(stream, buffer, sizeof buffer))
        return false;
    size_t n = strlen(buffer);
    if (n == 0 || buffer[n - 1] != '\n')
        return false; // too long, cut short by the end of the file, or holding a zero byte
    out->assign(buffer, n - 1);
    return true;
}

// Splits at '|' into at most five fields. "a||c" gives "a", "" and "c" with a count of 3, and an
// empty line gives one empty field. Text after a fifth bar is dropped.
void split_fields(const std::string &line, DemoRider *rider)
{
    rider->field_count = 0;
    size_t from = 0;
    while (rider->field_count < 5) {
        size_t bar = line.find('|', from);
        rider->fields[rider->field_count++] = line.substr(from, bar == std::string::npos ? bar : bar - from);
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
}

// Versions 4 and 5 have only the field line and the number, so the reader must stop there: the
// next line already belongs to the next rider.
bool read_rider(DataStream *stream, int version, DemoRider *rider)
{
    std::string line;
    if (!header_line(stream, &line))
        return false;
    split_fields(line, rider);
    if (!header_line(stream, &line))
        return false;
    rider->number = line.substr(0, 3);
    rider->slot = no_slot;
    if (version < 6)
        return true;
    if (!header_line(stream, &rider->name))
        return false;
    // Lines between the name and the blank line are passed over. The blank line itself is
    // required, since it ends the rider.
    do {
        if (!header_line(stream, &line))
            return false;
    } while (!line.empty());
    return true;
}
} // namespace

bool read_demo_header(DataStream *stream, DemoHeader *out)
{
    std::string line;
    if (!header_line(stream, &line))
        return false;
    int riders = 0;
    out->start_tick = demo_default_start_tick;
    // Three numbers are enough. A missing fourth gives no extra laps, and a missing fifth leaves
    // the default of 14 * 128 = 1792 set above.
    int got = sscanf(line.c_str(), "QZ%d %d %d %d %d", &out->version, &riders, &out->duration_ticks, &out->extra_laps,
                     &out->start_tick);
    if (got < 3 || out->version < 4 || out->version > 6)
        return false;
    if (got < 4)
        out->extra_laps = 0;
    // More riders than slots cannot be placed; fewer than none is damage.
    if (riders < 0 || riders > slot_count)
        return false;
    if (!header_line(stream, &out->track))
        return false;
    out->riders.assign(riders, DemoRider{});
    for (DemoRider &r : out->riders)
        if (!read_rider(stream, out->version, &r))
            return false;
    return true;
}

void write_demo_header(DataStream *stream, const DemoHeader &h)
{
    put_format(stream, "QZ06 %d %d %d %d\n", static_cast<int>(h.riders.size()), h.duration_ticks, h.extra_laps,
               h.start_tick);
    put_format(stream, "%s\n", h.track.c_str());
    for (const DemoRider &r : h.riders) {
        const std::string *f = r.fields;
        put_format(stream, "%s|%s|%s|%s|%s\n%s\n%s\n\n", f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(),
                   f[4].c_str(), r.number.c_str(), r.name.c_str());
    }
}
