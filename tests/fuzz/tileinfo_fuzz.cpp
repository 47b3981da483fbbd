// Any bytes as a "tileinfo" file, and as a "texturelist": the readers must
// stay inside their tables and give only usable surfaces.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/datafile.h"
#include "track/ground.h"

static void check_surfaces(const std::vector<SurfaceType> &surfaces, int count)
{
    if (count < 0 || count > max_surfaces)
        abort();
    for (int i = 0; i < count; i++) {
        const SurfaceType &s = surfaces[i];
        if (s.erosion.limit_count < 1 || s.erosion.limit_count > erode_limits)
            abort();
        for (int k = 1; k < s.erosion.limit_count; k++)
            if (!(s.erosion.limit_depth[k] > s.erosion.limit_depth[k - 1]))
                abort();
        for (int k = 1; k < curve_points && s.friction[k].slip_speed != 0; k++)
            if (s.friction[k].slip_speed < s.friction[k - 1].slip_speed)
                abort();
        // The lookups must give numbers at any speed.
        if (!std::isfinite(friction_at(s, 3.0f)) || !std::isfinite(roll_resist_at(s, 3.0f).first))
            abort();
    }
    std::vector<SurfaceType> copy(surfaces.begin(), surfaces.begin() + count);
    compute_transition_codes(copy.data(), count);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<SurfaceType> surfaces(max_surfaces);
    DataStream *s = open_memory_data(data, size);
    check_surfaces(surfaces, read_tileinfo(s, surfaces.data()));
    close_data(s);
    s = open_memory_data(data, size);
    check_surfaces(surfaces, read_texturelist(s, surfaces.data()));
    close_data(s);
    return 0;
}
