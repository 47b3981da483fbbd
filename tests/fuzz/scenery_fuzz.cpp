// Any bytes as each scenery file (lighting, cameras, billboards, statues,
// flaggers): the readers stop or skip, never crash, and leave usable values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "track/billboard.h"
#include "track/camera.h"
#include "track/flagger.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/statue.h"

static void check_lighting()
{
    const Lighting &l = lighting;
    // Written as a negated conjunction so that a NaN plane, which fails every comparison, aborts
    // as well.
    if (!(l.near_plane >= 1.0f / 1024 && l.near_plane <= 0.875f && l.far_plane >= l.near_plane &&
          l.far_plane <= 1048576))
        abort();
    // The sun direction must be a unit vector to within 0.001: (0, 0.6, 0.8) passes, (0, 0, 1.01)
    // aborts, and so does a NaN length.
    float len = std::hypot(l.sun_direction[0], l.sun_direction[1], l.sun_direction[2]);
    if (!(std::fabs(len - 1) < 1e-3f))
        abort();
    for (int i = 0; i < l.flare_count; i++)
        if (l.flares[i].element_count < 0 || l.flares[i].element_count > flare_max_elements)
            abort();
}

static void check_cameras()
{
    // -1 is the one value allowed outside the items; with no cameras it is the only one that
    // passes.
    for (int g : track_cameras.gate_camera)
        if (g < -1 || g >= track_cameras.count)
            abort();
    // A NaN field of view is let through, while a negative one aborts.
    for (int i = 0; i < track_cameras.count; i++)
        if (!(track_cameras.items[i].fov >= 0) && !std::isnan(track_cameras.items[i].fov))
            abort();
}

static void read_stream(void (*reader)(DataStream *), const uint8_t *data, size_t size)
{
    // Each reader gets its own stream, so it starts at the first byte wherever the one before it
    // stopped.
    DataStream *s = open_memory_data(data, size);
    reader(s);
    close_data(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    parse_lighting(reinterpret_cast<const char *>(data), size);
    check_lighting();
    parse_cameras(reinterpret_cast<const char *>(data), size);
    check_cameras();
    read_stream(read_billboard_stream, data, size);
    read_stream(read_flagger_stream, data, size);
    // Statue shapes are file names; keep the target away from the file system.
    if (!memchr(data, '/', size)) {
        read_stream(read_statue_stream, data, size);
        // The grid has to follow the read and precede the lookup, which is then made over this
        // input's statues.
        build_statue_grid();
        const int *list;
        statues_near(100, 100, &list);
    }
    // The results live in globals, so they are dropped here to keep one input from affecting the
    // next.
    free_scenery();
    reset_lighting(&lighting);
    return 0;
}
