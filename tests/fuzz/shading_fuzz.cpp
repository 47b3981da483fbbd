// Any bytes as a track's shading ("shadingx2.ppm") and shadows
// ("shadows.pgm"): a file of the wrong size or kind is refused before a
// byte lands in the terrain's tables.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "track/ground.h"
#include "track/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Small tracks, so that a file of the right size is within the fuzzer's reach.
    Terrain t{};
    t.size_exponent = data[0] % 3;
    t.side = (2 << t.size_exponent) + 1;
    size_t n = (size_t)t.side * t.side;
    std::vector<uint8_t> shading(n * 3 + 1, 0xaa), shadows(n + 1, 0xaa);
    t.shading = shading.data();
    t.shadows = shadows.data();
    std::string dir = fuzz_directory() + "track";
    fuzz_file("track/shadingx2.ppm", data + 1, size - 1);
    fuzz_file("track/shadows.pgm", data + 1, size - 1);
    read_shading(&t, dir.c_str());
    read_shadows(&t, dir.c_str());
    // The guard bytes past the tables stay untouched.
    if (shading[n * 3] != 0xaa || shadows[n] != 0xaa)
        abort();
    return 0;
}
