// Any bytes as a lines file for a three-gate track: the reader keeps only
// whole lines within the tables, and what it writes reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "robots/lines.h"
#include "track/gates.h"

static void check_tables()
{
    for (int k = 0; k < line_tables.segment_count; k++)
        for (const LineSlot &l : line_tables.segments[k]) {
            // A null points pointer is accepted only while point_count is zero, and the upper
            // limits are inclusive.
            if (l.point_count < 0 || (l.point_count > 0 && !l.points) || l.tested < 0 || l.tested > 65535 ||
                l.cancelled < 0 || l.cancelled > 65535 || l.sum_two < 0 || l.sum_two > 100000000)
                abort();
            for (int i = 0; i < l.point_count; i++)
                if (!std::isfinite(l.points[i].speed) || !std::isfinite(l.points[i].position[0]))
                    abort();
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The gates last for the whole process, so they are parsed on the first input only, before any
    // line table is allocated.
    static bool gates_read = false;
    if (!gates_read) {
        parse_timing_gates("checkpoints:\n30 [0 0 0] [0 0 -1]\n30 [0 0 -100] [0 0 -1]\n30 [0 0 -200] [0 0 -1]\n"
                           "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
        gates_read = true;
    }
    allocate_line_tables();
    std::string error;
    parse_lines_text(reinterpret_cast<const char *>(data), size, &error);
    check_tables();
    std::string written = lines_file_text();
    allocate_line_tables();
    // A message left by the first read is still in error, so passing here also needs the reader to
    // clear it.
    if (!parse_lines_text(written.data(), written.size(), &error) || !error.empty())
        abort();
    // Texts are compared, not tables: rounding in the first write is accepted as long as the
    // second write repeats it.
    if (lines_file_text() != written)
        abort();
    free_line_tables();
    return 0;
}
