// The window's input operations. They reach the window system only through
// the window's message handler, so a window without a display serves tests.
#include <cstdint>

#include "platform/window.h"

namespace
{
// Queued events go out first; devices are polled only when the queue yields nothing within the
// limit, so one call may look twice. A null window yields false.
bool take(Window *w, int64_t limit_us, InputEvent *event)
{
    if (!w)
        return false;
    if (w->handle_messages)
        w->handle_messages(*w);
    if (take_event(w->events, limit_us, event))
        return true;
    bool polled = false;
    for (InputDevice *d : w->input.list) {
        if (d->buttons_bound && d->ops.poll) {
            d->ops.poll(*d);
            polled = true;
        }
    }
    // With no device polled, the second look is skipped and the result is false.
    return polled && take_event(w->events, limit_us, event);
}
} // namespace

bool next_event(Window *w, InputEvent *event)
{
    // The largest limit, so an event's time does not hold it back.
    return take(w, INT64_MAX, event);
}

bool next_event_before(Window *w, int64_t seconds, int64_t microseconds, InputEvent *event)
{
    return take(w, to_microseconds(seconds, microseconds), event);
}

int key_id(Window *w, const char *name)
{
    static InputDevices no_devices;
    return resolve_key_id(w ? w->input : no_devices, name);
}

const char *key_name(Window *w, int id)
{
    // Static, so a pointer into it would outlive the call.
    static InputDevices no_devices;
    return resolve_key_name(w ? w->input : no_devices, id);
}

AxisHandle *open_axis(Window *w, const char *name)
{
    return w ? open_device_axis(w->input, name) : nullptr;
}

const char *const *axis_names(Window *w)
{
    static const char *const empty[] = {""};
    if (!w || w->input.axis_names.empty())
        return empty;
    // Points into the window's own storage, so it lasts only until that list is reallocated or the
    // window goes.
    return w->input.axis_names.data();
}
