// Capturing a new input for a binding: every axis the platform offers is
// watched from its value at the start; the first one pushed more than half
// its range and held there a quarter second becomes the binding, else the
// first key pressed, once a quarter second has passed.
#include <cmath>

#include "core/app.h"
#include "core/menu.h"
#include "core/messages.h"

namespace
{
constexpr double settle_seconds = 0.25;
constexpr float axis_threshold = 0.5f;

float read_captured(void *handle)
{
    return capture_axes.read(handle);
}

void close_captured(void *handle)
{
    if (handle)
        capture_axes.close(handle);
}

// The binding's previous axis is let go; the new one stays open for it.
void bind_axis(InputBinding &b, CaptureAxis &a)
{
    close_captured(b.axis);
    b.key_name = nullptr;
    b.key_id = -1;
    b.axis_name = intern(a.name.c_str());
    b.axis = (AxisHandle *)a.handle;
    b.axis_min = a.start + (a.extreme - a.start) * 0.0625f;
    b.axis_max = a.start + (a.extreme - a.start) * 0.9375f;
    a.handle = nullptr;
}

void bind_key(InputBinding &b, int key)
{
    const char *name = key_name(app.window, key);
    if (!name)
        return;
    close_captured(b.axis);
    clear_binding(b);
    b.key_name = intern(name);
    b.key_id = key;
}
} // namespace

CaptureAxes window_capture_axes()
{
    CaptureAxes a;
    a.names = [] {
        std::vector<std::string> names;
        const char *const *list = axis_names(app.window);
        for (int i = 0; list && list[i] && list[i][0]; i++)
            names.push_back(list[i]);
        return names;
    };
    a.open = [](const std::string &name) -> void * { return open_axis(app.window, name.c_str()); };
    a.read = [](void *h) { return read_axis((AxisHandle *)h) / 32768.0f; };
    a.close = [](void *h) { close_axis((AxisHandle *)h); };
    return a;
}

CaptureAxes capture_axes = window_capture_axes();

bool capture_active()
{
    return menu.capture.binding != nullptr;
}

void start_capture(InputBinding *binding)
{
    CaptureState &c = menu.capture;
    end_capture();
    c.binding = binding;
    c.last_change = app.game_clock;
    if (app.flags.debug)
        log_printf("Watching pots\n");
    for (const std::string &name : capture_axes.names()) {
        void *handle = capture_axes.open(name);
        if (app.flags.debug)
            log_printf("\t%s %s\n", name.c_str(), handle ? "Ok" : "Failed");
        if (!handle)
            continue;
        float v = read_captured(handle);
        c.axes.push_back({name, handle, v, v});
    }
}

void end_capture()
{
    CaptureState &c = menu.capture;
    if (!c.binding)
        return;
    for (CaptureAxis &a : c.axes)
        close_captured(a.handle);
    if (app.flags.debug)
        log_printf("Done watching pots\n");
    c = CaptureState{};
}

void capture_key(int key, double now)
{
    CaptureState &c = menu.capture;
    // Typed characters come beside their key and are no input of their own.
    if (!c.binding || c.key >= 0 || key < event_key_base)
        return;
    if (!key_name(app.window, key))
        return;
    c.key = key;
    c.key_time = now;
}

void capture_step(double now)
{
    CaptureState &c = menu.capture;
    if (!c.binding)
        return;
    for (CaptureAxis &a : c.axes) {
        float v = read_captured(a.handle);
        if (std::fabs(v - a.start) > std::fabs(a.extreme - a.start)) {
            a.extreme = v;
            c.last_change = now;
        }
    }
    for (CaptureAxis &a : c.axes) {
        if (std::fabs(a.extreme - a.start) > axis_threshold && now - c.last_change > settle_seconds) {
            bind_axis(*c.binding, a);
            end_capture();
            return;
        }
    }
    if (c.key >= 0 && now - c.key_time >= settle_seconds) {
        bind_key(*c.binding, c.key);
        end_capture();
    }
}
