// Any bytes as a demo file: the header is accepted or refused, and playback,
// rewinding and reading on never leave the rings out of order or read out of
// bounds. The riders play in slots 0, 1, ... without bikes.
#include <cstdint>
#include <cstdlib>

#include "core/datafile.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"

static void check_rings()
{
    for (int slot = 0; slot < slot_count; slot++) {
        int i = history.head[slot], newer = -1;
        for (int k = 0; k < history_length; k++) {
            int t = history.ticks[slot][i];
            if (t == history_no_tick)
                break;
            if (t < 0 || (newer >= 0 && t >= newer))
                abort();
            newer = t;
            i = (i + history_length - 1) % history_length;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reset_histories();
    race.tick = 0;
    if (!open_demo_stream(open_memory_data(data, size), "fuzz", size % 2 == 1))
        return 0;
    for (size_t i = 0; i < demo_playback.riders.size(); i++)
        demo_playback.riders[i].slot = static_cast<int>(i);
    for (int step = 0; step < 64 && demo_playback.file; step++) {
        demo_player_step();
        check_rings();
        race.tick += 16;
        if (step == 40) {
            position_demo_for_tick(race.tick / 3);
            reset_histories();
        }
    }
    close_demo_playback();
    return 0;
}
