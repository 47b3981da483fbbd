#include "core/app.h"

App app;
Seams seams;

LoopHost platform_host()
{
    LoopHost h;
    h.now = [] { return get_seconds(); };
    h.sleep = [](double s) {
        if (s <= 0)
            return;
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
