// The display's modes and the choice of a full-screen mode.
#include "platform/window.h"

namespace
{
bool depth_usable(int bits)
{
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The refresh rate is not compared: 800x600x32 at 60 and at 75 Hz makes one entry.
bool listed(const std::vector<DisplayMode> &list, const RawMode &m)
{
    for (const DisplayMode &d : list)
        if (d.width == m.width && d.height == m.height && d.bits == m.bits)
            return true;
    return false;
}
} // namespace

// The desktop's mode comes first when its depth is usable, then the others in the order given. The
// all-zero entry at the end is what stops the loop in choose_mode, so it must stay last.
std::vector<DisplayMode> build_mode_list(const RawMode *desktop, const RawMode *modes, int count)
{
    std::vector<DisplayMode> list;
    if (desktop) {
        const RawMode &m = *desktop;
        if (depth_usable(m.bits)) {
            log_printf("Registry mode is %dx%dx%d@%dhz\n", m.width, m.height, m.bits, m.refresh);
            list.push_back({m.width, m.height, m.bits});
        } else {
            log_printf("Registry mode is %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits, m.refresh);
        }
    }
    for (int i = 0; i < count; i++) {
        const RawMode &m = modes[i];
        if (!depth_usable(m.bits)) {
            log_printf("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits, m.refresh);
            continue;
        }
        if (listed(list, m))
            continue;
        log_printf("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits, m.refresh);
        list.push_back({m.width, m.height, m.bits});
    }
    list.push_back({0, 0, 0});
    return list;
}

// Picks the mode with the smallest width + height that covers the request in both directions: for
// 640x400, 640x480 (1120) beats 800x600 (1400). Depth plays no part, and of equal sums the earlier
// entry stays. The desktop mode is the answer when nothing is asked for or nothing is large
// enough.
DisplayMode choose_mode(const DisplayMode *modes, int width, int height, DisplayMode desktop)
{
    if (width <= 0 || height <= 0 || !modes)
        return desktop;
    const DisplayMode *best = nullptr;
    for (const DisplayMode *m = modes; m->width || m->height || m->bits; m++) {
        if (m->width < width || m->height < height)
            continue;
        if (!best || m->width + m->height < best->width + best->height)
            best = m;
    }
    return best ? *best : desktop;
}
