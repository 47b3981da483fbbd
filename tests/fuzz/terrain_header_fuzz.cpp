// Any bytes as a "terrain.hf": the header check must refuse whatever would
// allocate without bound, and the samples must never be read past the data.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "track/ground.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Only small fields here: a large valid header would spend the run allocating;
    // larger exponents than any field may have are refused cheaply and stay in.
    char head[32] = {};
    memcpy(head, data, size < sizeof head - 1 ? size : sizeof head - 1);
    int exponent = 0;
    if (sscanf(head, "%d", &exponent) == 1 && exponent > 3 && exponent <= terrain_max_exponent)
        return 0;
    Terrain t{};
    DataStream *s = open_memory_data(data, size);
    // No directory holds a terrain.png, so the other form gives a flat field.
    bool ok = read_heights(&t, s, "/nonexistent-trialto-track");
    close_data(s);
    if (ok) {
        if (t.side != (1 << (t.size_exponent + 1)) + 1 || !(t.spacing > 0))
            abort();
        float h = terrain_height(t, t.world_size * 0.37f, -1.0f);
        TerrainVector n = triangle_normal(t, 1e30f, t.world_size * 0.5f);
        if (std::isnan(n.y) && std::isfinite(h))
            abort();
    }
    free_terrain_arrays(&t);
    return 0;
}
