// Gzip streams over arbitrary bytes: the header parser and the inflater must
// end every stream, never loop, and the line and scan readers must stay within
// their buffers.
#include <cstdint>

#include "core/datafile.h"
#include "core/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataStream *s = open_memory_gzip(data, size);
    if (!s)
        return 0;
    char line[64];
    char word[16];
    int number;
    size_t total = 0;
    // Inflation can expand a lot; a bound keeps each run short.
    for (int i = 0; i < 4096 && total < (1u << 22); i++) {
        if (!get_line(s, line, sizeof line))
            break;
        total += 64;
        skip_comments(s);
        scan(s, " \"%15[^\"]\"", word);
        scan(s, "%15s %d", word, &number);
        get_int(s);
    }
    char block[4096];
    while (total < (1u << 22) && get_block(s, block, sizeof block) > 0)
        total += sizeof block;
    close_data(s);
    return 0;
}
