// Any bytes as an engine sound table ("SOUNDTABLE rows columns", the rpm and
// load axes, then per cell a remap list, a period count and a sample file),
// then mixed at a few engine speeds: every chosen cell inside the table and
// every period count usable.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/engine_sound.h"
#include "core/datafile.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The cells name their recordings; one small one is always there.
    static const uint8_t recording[] = {0, 0, 0, 64, 0, 192, 255, 127};
    static std::string sample = fuzz_file("cycle.raw", recording, sizeof recording);
    fuzz_root();
    SoundTable table;
    DataStream *s = open_memory_data(data, size);
    bool ok = read_sound_table(s, &table);
    close_data(s);
    if (ok) {
        if (table.cells.size() != (size_t)table.rows * table.columns)
            abort();
        for (const SoundCell &c : table.cells) {
            if (c.periods < 1 || !c.samples || c.length < 1)
                abort();
            for (int r : c.remap)
                if (r < 0 || r >= c.periods)
                    abort();
        }
        for (float rpm : {0.0f, 900.0f, 12000.0f, 1e30f})
            for (float load : {0.0f, 0.5f, 1.0f}) {
                FiringMix mix = firing_mix(table, rpm, load);
                for (int k = 0; k < 4; k++)
                    if (mix.cells[k] < 0 || (size_t)mix.cells[k] >= table.cells.size())
                        abort();
            }
    }
    free_engine_sound_tables();
    return 0;
}
