// The layer's millisecond clock: milliseconds since the clock was first read
// (the game only ever uses differences and log stamps).
#include <sched.h>
#include <time.h>

#include "platform/platform.h"

static int64_t monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int64_t clock_ms()
{
    static const int64_t origin = monotonic_ms();
    return monotonic_ms() - origin;
}

PlatformTime get_time()
{
    int64_t ms = clock_ms();
    return {ms / 1000, ms % 1000 * 1000};
}

double get_seconds()
{
    return clock_ms() * 0.001;
}

void sleep_for(int64_t seconds, int64_t microseconds)
{
    int64_t start = clock_ms();
    int64_t ms = seconds * 1000 + microseconds / 1000;
    // Sleep one millisecond short, then yield until the exact time: the
    // system's sleep may overshoot by a whole scheduler slice.
    int64_t coarse = ms > 1 ? ms - 1 : ms;
    if (coarse > 0) {
        timespec ts{(time_t)(coarse / 1000), (long)(coarse % 1000 * 1000000)};
        nanosleep(&ts, nullptr);
    }
    while (clock_ms() < start + ms)
        sched_yield();
}
