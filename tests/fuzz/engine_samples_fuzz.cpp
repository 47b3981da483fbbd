// Any bytes as an engine recording: 16-bit little-endian samples, a lone last
// byte dropped, an empty file refused.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/engine_sound.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_file("engine.raw", data, size);
    const std::vector<float> *samples = load_engine_samples(path.c_str());
    if ((samples != nullptr) != (size >= 2))
        abort();
    if (samples) {
        if (samples->size() != size / 2)
            abort();
        for (float x : *samples)
            if (!(x >= -1 && x < 1))
                abort();
    }
    free_engine_sound_tables();
    return 0;
}
