/*
 * Connects the frame loop to the platform's clock, sleep and event queue, empties that queue on
 * demand, and turns SIGINT and SIGTERM into a flag the loop can poll.
 */
#include "core/app.h"

#include <csignal>

App app;
Seams seams;

LoopHost platform_host()
{
    LoopHost h;
    h.now = [] { return get_seconds(); };
    h.sleep = [](double s) {
        if (s <= 0)
            return;
        // Whole microseconds, split for the call: 1.25 s becomes 1250000, passed as 1 and 250000.
        int64_t us = (int64_t)(s * 1e6);
        sleep_for(us / 1000000, us % 1000000);
    };
    h.next_event = [](InputEvent *e) { return app.window && next_event(app.window, e); };
    h.next_event_before = [](double t, InputEvent *e) {
        if (!app.window)
            return false;
        int64_t us = (int64_t)(t * 1e6);
        return next_event_before(app.window, us / 1000000, us % 1000000, e);
    };
    return h;
}

void drain_events_and_release_controls()
{
    InputEvent e;
    if (app.host.next_event)
        while (app.host.next_event(&e)) {
        }
    for (auto &c : control_bindings)
        c.value = 0;
    app.pointer_held = false;
}

namespace {
volatile std::sig_atomic_t quit_signal = 0;

void on_quit_signal(int)
{
    // Only sets a flag, because very little else is allowed inside a signal handler.
    quit_signal = 1;
}
} // namespace

void install_signal_handlers()
{
    struct sigaction sa = {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool quit_requested_by_signal()
{
    return quit_signal != 0;
}
