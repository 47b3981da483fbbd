// The layer's millisecond clock: milliseconds since the system started, so the
// log stamps line up with other programs' logs of the same session. Kept in 64
// bits: a 32-bit millisecond count would wrap after 49 days of uptime and stall
// the frame pacing.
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
    return monotonic_ms();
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

static int64_t monotonic_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void sleep_for(int64_t seconds, int64_t microseconds)
{
    int64_t start = monotonic_us();
    int64_t total_us = seconds * 1000000 + microseconds;
    if (total_us <= 0)
        return;
    int64_t ms = total_us / 1000;
    // Sleep one millisecond short, then yield until the exact time: the
    // system's sleep may overshoot by a whole scheduler slice. The end is
    // measured in microseconds so that a call made late in a millisecond
    // does not return early.
    int64_t coarse = ms > 1 ? ms - 1 : ms;
    if (coarse > 0) {
        timespec ts{(time_t)(coarse / 1000), (long)(coarse % 1000 * 1000000)};
        nanosleep(&ts, nullptr);
    }
    while (monotonic_us() < start + total_us)
        sched_yield();
}
