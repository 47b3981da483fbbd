// Any bytes as a track's "tilemap": a full map or nothing, every surface
// number inside the surface table.
#include <cstdint>
#include <cstdlib>

#include "core/alloc.h"
#include "core/datafile.h"
#include "track/ground.h"
#include "track/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    Terrain t{};
    t.size_exponent = data[0] % 8;
    t.surface_count = 1 + data[1] % max_surfaces;
    DataStream *s = open_memory_data(data + 2, size - 2);
    bool ok = read_tile_bytes(s, &t);
    close_data(s);
    if (ok) {
        int n = t.tiles_per_side;
        if (n != 1 << t.size_exponent || (size_t)n * n > size - 2)
            abort();
        for (int k = 0; k < n * n; k++)
            if (t.tile_map[k] >= t.surface_count)
                abort();
        release(t.tile_map);
    }
    return 0;
}
