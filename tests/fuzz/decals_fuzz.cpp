// Any bytes as a track's "decals" file ("[x z] angle width length picture"
// lines) over a small field, the pictures one small image that is there and
// names that are not: the decals kept lie in the field's region lists, and
// painting every ground square with them stays inside its pictures.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "fuzz/fuzz_files.h"
#include "render/terrain.h"
#include "track/terrain.h"

namespace
{
const uint8_t picture[] = "P6\n2 2\n255\n\x90\x10\x10\x90\x10\x10\x10\x90\x10\x10\x90\x10";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string image = fuzz_file("track/red.ppm", picture, sizeof picture - 1);
    fuzz_root();
    std::string dir = fuzz_directory() + "track";
    fuzz_file("track/decals", data, size);
    static Terrain terrain = [] {
        Terrain t{};
        init_terrain(&t, 4, 2.0f); // 33 x 33 samples
        return t;
    }();
    if (!setup_terrain_render(terrain))
        abort();
    load_decals(terrain, dir.c_str());
    const GroundRender &r = *terrain.render;
    for (const auto &list : r.decal_lists)
        for (int i : list)
            if (i < 0 || i >= (int)r.decals.size())
                abort();
    std::vector<uint8_t> rgb(8 * 8 * 3, 128);
    for (int z = 0; z < terrain.tiles_per_side; z += 4)
        for (int x = 0; x < terrain.tiles_per_side; x += 4)
            paint_decals(terrain, r, x, z, 4, 8, rgb.data());
    free_terrain_render(terrain);
    return 0;
}
