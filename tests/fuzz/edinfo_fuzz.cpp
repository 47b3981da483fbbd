// The editor's gradients file on arbitrary bytes: it must finish, every point
// kind must be a line or a curve, and the profiles must evaluate.
#include <cstdint>
#include <cstdlib>

#include "core/datafile.h"
#include "editor/editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataStream *s = open_memory_data(data, size);
    if (!s)
        return 0;
    read_edinfo_stream(s);
    close_data(s);
    if (editor.gradient >= (int)editor.gradients.size())
        abort();
    for (const Gradient &g : editor.gradients) {
        for (const ProfilePoint &p : g.points)
            if (p.curve > 1)
                abort();
        for (float x : {-1.0f, 0.0f, 3.5f, 100.0f})
            (void)profile_of(g, x);
    }
    editor.gradients.clear();
    editor.gradient = -1;
    return 0;
}
