#include <algorithm>

#include "net/client.h"
#include "race/race.h"
#include "ui/main_loop.h"

namespace
{
int frame_bucket(double x)
{
    for (int k = 0; k < 7; k++)
        if (x < tick_seconds * (1 << k))
            return k;
    return 7;
}

// Online, the step is stretched so the client follows the server: slowed
// while ahead of it, sped up while behind (gently once the race has started).
double stretch_for_server(double step)
{
    double estimate = server_tick_estimate();
    int race_tick = race.tick;
    int start_tick = race.start_tick;
    double lag = estimate - race_tick - 1;
    double late = lag * tick_seconds;
    if (late < 0)
        return step * (0.5 + 0.5 * std::clamp(late + 1, 0.0, 1.0));
    if (race_tick >= start_tick)
        return step * (1 + 0.125 * std::clamp(8 * late, 0.0, 1.0));
    return step * (1 + 3 * std::min(late, 1.0));
}
} // namespace

double pace_frame()
{
    double now = app.host.now();
    double x = now - app.previous_frame_time;
    app.frame_buckets[frame_bucket(x)]++;
    double step;
    for (;;) {
        if (!is_connected() && app.flags.lock_fps > 0) {
            double period = 1 / app.flags.lock_fps;
            if (x < period) {
                app.host.sleep(period - x);
                now = app.host.now();
            }
            step = period;
            break;
        }
        if (!is_connected() && app.flags.warp) {
            step = 100 * tick_seconds;
            break;
        }
        if (x >= tick_seconds) {
            step = std::min(x, 0.125);
            break;
        }
        // Never sleep more than the rest of one tick: input stays responsive.
        app.host.sleep(tick_seconds - x);
        now = app.host.now();
        x = now - app.previous_frame_time;
    }
    app.shortest_step = std::min(app.shortest_step, step);
    app.longest_step = std::max(app.longest_step, step);
    if (is_connected())
        step = stretch_for_server(step);
    app.previous_frame_time = now;
    app.target_time += step;
    app.game_clock += step;
    return step;
}
