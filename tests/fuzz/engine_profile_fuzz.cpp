// Any bytes as an engine profile (".braap"), over each built-in default: the
// profile must stay usable by the synthesiser (finite gains and speeds, pipe
// delays inside the ring).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/engine_sound.h"
#include "core/datafile.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // "soundtable @table" in the input finds a small table and its recording.
    static const uint8_t recording[] = {0, 0, 0, 64, 0, 192, 255, 127};
    static const char table[] = "SOUNDTABLE 1 1\n1000\n0\n-1 1 @cycle.raw\n";
    static std::string files = fuzz_file("cycle.raw", recording, sizeof recording) +
                               fuzz_file("table", (const uint8_t *)table, sizeof table - 1);
    fuzz_root();
    for (const char *kind : {"250f", "125", "50"}) {
        EngineProfile p = default_engine_profile(kind);
        DataStream *s = open_memory_data(data, size);
        read_engine_file(p, s);
        close_data(s);
        if (!p.table || p.bias.empty() || p.scale.empty())
            abort();
        for (float torque : {-1e30f, 0.0f, 30.0f, 1e30f})
            engine_load(p, torque);
        for (float throttle : {0.0f, 0.5f, 1.0f})
            throttle_gain(p, throttle);
        for (uint32_t n : {0u, 1u, 7u, 1000u})
            firing_rpm(p, 5000, n);
        EngineVoice v;
        reset_engine_voice(v, p);
    }
    free_engine_sound_tables();
    return 0;
}
