// SDL's pointer, mouse and controllers as the layer's input devices.
#include "platform/sdl_devices.h"

#include <SDL.h>
#include <cstdio>
#include <string>

#include "platform/window.h"

namespace
{
struct Controller {
    std::string instance_name; // as SDL reports it, to know the device again when re-plugged
    SDL_GameController *pad = nullptr;
    SDL_Joystick *stick = nullptr; // a joystick SDL has no controller mapping for
    int joystick_buttons = 0;      // hats follow the joystick's own buttons, four each
};

bool controllers_on = false;

// ---- the pointer: the cursor in client pixels

// Window coordinates to the drawable's pixels: on a scaled display a window
// point covers several pixels, and the menus lay out in pixels.
int to_drawable(Window *w, int axis, int v)
{
    if (!w || !w->native)
        return v;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w->native, &ww, &wh);
    SDL_GL_GetDrawableSize(w->native, &dw, &dh);
    int from = axis == 0 ? ww : wh, to = axis == 0 ? dw : dh;
    return from > 0 && to > 0 ? (int)((long long)v * to / from) : v;
}

// The cursor has no system id; this one marks that a motion event has placed it.
constexpr int cursor_moved = 1;

int read_cursor(InputDevice &d, int axis)
{
    // Over the window the last motion event says where the pointer is; the
    // global state is not kept up to date by every X server while a button
    // holds the pointer, which would stop a drag in the window.
    if (d.native_id == cursor_moved && d.axes.size() == 2)
        return d.axes[axis];
    Window *w = (Window *)d.native;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (w && w->native)
        SDL_GetWindowPosition(w->native, &wx, &wy);
    return to_drawable(w, axis, axis == 0 ? gx - wx : gy - wy);
}

InputDevice *make_cursor(Window &w)
{
    InputDevice *d = new InputDevice;
    d->name = store_name("cursor");
    d->id = unique_device_id(w.input, d->name);
    d->axis_count = 2;
    d->list_axes = false; // the pointer is no controller for the controls menu
    d->ops.read_axis = read_cursor;
    d->native = &w;
    return d;
}

// ---- the mouse: motion since the last read, three buttons

InputDevice *make_mouse(Window &w)
{
    InputDevice *d = new InputDevice;
    d->name = unique_device_name(w.input, "Mouse");
    d->id = unique_device_id(w.input, d->name);
    d->axis_count = 3; // x, y, wheel
    d->button_count = 3;
    d->relative = true;
    d->events = &w.events;
    return d;
}

// ---- controllers

Controller *controller_of(InputDevice &d)
{
    return d.ops.destroy ? (Controller *)d.native : nullptr;
}

int read_controller_axis(InputDevice &d, int axis)
{
    Controller *c = controller_of(d);
    if (!c || d.detached)
        return 0;
    int v =
        c->pad ? SDL_GameControllerGetAxis(c->pad, (SDL_GameControllerAxis)axis) : SDL_JoystickGetAxis(c->stick, axis);
    return v < -32767 ? -32767 : v;
}

void release_controller(Controller &c)
{
    if (c.pad)
        SDL_GameControllerClose(c.pad);
    else if (c.stick)
        SDL_JoystickClose(c.stick);
    c.pad = nullptr;
    c.stick = nullptr;
}

void destroy_controller(InputDevice &d)
{
    log_printf("Killing %s\n", d.name);
    if (d.correction_ms > 0)
        log_printf("Timestamp adjustment was %d\n", (int)d.correction_ms);
    Controller *c = (Controller *)d.native;
    release_controller(*c);
    delete c;
    d.native = nullptr;
}

bool open_sdl_handle(Controller &c, int index)
{
    if (SDL_IsGameController(index))
        c.pad = SDL_GameControllerOpen(index);
    else
        c.stick = SDL_JoystickOpen(index);
    return c.pad || c.stick;
}

SDL_Joystick *joystick_of(const Controller &c)
{
    return c.pad ? SDL_GameControllerGetJoystick(c.pad) : c.stick;
}

void count_inputs(Controller &c, int *axes, int *buttons)
{
    if (c.pad) {
        *axes = SDL_CONTROLLER_AXIS_MAX;
        *buttons = SDL_CONTROLLER_BUTTON_MAX;
        return;
    }
    *axes = SDL_JoystickNumAxes(c.stick);
    c.joystick_buttons = SDL_JoystickNumButtons(c.stick);
    *buttons = c.joystick_buttons + 4 * SDL_JoystickNumHats(c.stick);
    if (*axes < 0)
        *axes = 0;
    if (*buttons < 0)
        *buttons = 0;
}

// A controller unplugged earlier comes back under its old name and id, so
// bindings made before it went away still work.
InputDevice *find_detached(Window &w, const std::string &instance_name)
{
    for (InputDevice *d : w.input.list) {
        Controller *c = controller_of(*d);
        if (c && d->detached && c->instance_name == instance_name)
            return d;
    }
    return nullptr;
}

bool known_instance(Window &w, SDL_JoystickID id)
{
    for (InputDevice *d : w.input.list)
        if (controller_of(*d) && !d->detached && d->native_id == id)
            return true;
    return false;
}

void limit_counts(InputDevice &d, int axes, int buttons)
{
    log_printf("%d axes, %d keys\n", axes, buttons);
    if (axes > device_max_axes) {
        log_printf("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n", "axis 100");
        axes = device_max_axes;
    }
    if (buttons > device_max_buttons) {
        log_printf("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n", "button 500");
        buttons = device_max_buttons;
    }
    d.axis_count = axes;
    d.button_count = buttons;
    for (int i = 0; i < axes; i++)
        log_printf("axis %d is %s\n", i, "absolute");
}

void add_controller(Window &w, int index)
{
    bool pad = SDL_IsGameController(index);
    const char *sdl_name = pad ? SDL_GameControllerNameForIndex(index) : SDL_JoystickNameForIndex(index);
    std::string instance = sdl_name ? sdl_name : "Joystick";
    char guid[40];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    log_printf("%s (%s)\n", instance.c_str(), guid);

    if (InputDevice *old = find_detached(w, instance)) {
        Controller *c = controller_of(*old);
        if (open_sdl_handle(*c, index)) {
            old->native_id = SDL_JoystickInstanceID(joystick_of(*c));
            old->detached = false;
            log_printf("%s is back\n", old->name);
            return;
        }
    }
    Controller *c = new Controller;
    c->instance_name = instance;
    const char *name = unique_device_name(w.input, instance.c_str());
    if (!open_sdl_handle(*c, index)) {
        log_printf("Can't create \"%s\"\n", name);
        delete c;
        return;
    }
    int axes = 0, buttons = 0;
    count_inputs(*c, &axes, &buttons);
    if (axes == 0 && buttons == 0) {
        log_printf("Ignoring Dunsel device\n");
        release_controller(*c);
        delete c;
        return;
    }
    InputDevice *d = new InputDevice;
    d->name = name;
    d->id = unique_device_id(w.input, name);
    limit_counts(*d, axes, buttons);
    d->native = c;
    d->native_id = SDL_JoystickInstanceID(joystick_of(*c));
    d->events = &w.events;
    d->ops.read_axis = read_controller_axis;
    d->ops.destroy = destroy_controller;
    add_input_device(w.input, d);
}

void detach_controller(Window &w, SDL_JoystickID id)
{
    for (InputDevice *d : w.input.list) {
        Controller *c = controller_of(*d);
        if (c && !d->detached && d->native_id == id) {
            log_printf("%s unplugged\n", d->name);
            release_controller(*c);
            d->detached = true;
            // Nothing stays held down on a device that is gone.
            PlatformTime now = get_time();
            for (int b = 0; b < d->button_count; b++)
                device_button_changed(*d, b, false, to_microseconds(now.seconds, now.microseconds));
            return;
        }
    }
}

InputDevice *controller_by_instance(Window &w, SDL_JoystickID id, bool pad)
{
    for (InputDevice *d : w.input.list) {
        Controller *c = controller_of(*d);
        if (c && !d->detached && d->native_id == id && (c->pad != nullptr) == pad)
            return d;
    }
    return nullptr;
}

void hat_changed(InputDevice &d, int hat, int value, int64_t t)
{
    Controller *c = controller_of(d);
    static const int bits[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
    for (int k = 0; k < 4; k++)
        device_button_changed(d, c->joystick_buttons + 4 * hat + k, (value & bits[k]) != 0, t);
}

// The device's clock is SDL's; the layer's own is already in t. Keep the
// correction rule anyway so a stamp never lies in the future.
int64_t stamp(InputDevice &d, int64_t t)
{
    PlatformTime now = get_time();
    int64_t now_ms = now.seconds * 1000 + now.microseconds / 1000;
    return device_event_time(d, t / 1000, now_ms) * 1000;
}

InputDevice *cursor_device(Window &w)
{
    for (InputDevice *d : w.input.list)
        if (d->ops.read_axis == read_cursor)
            return d;
    return nullptr;
}

InputDevice *mouse_device(Window &w)
{
    for (InputDevice *d : w.input.list)
        if (d->relative && d->button_count == 3 && !controller_of(*d))
            return d;
    return nullptr;
}
} // namespace

void open_sdl_devices(Window &w)
{
    controllers_on = false;
    if (!option_flag("dinput", 1)) {
        log_printf("Controllers disabled\n");
    } else if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log_printf("Can't open the controller service: %s\n", SDL_GetError());
    } else {
        controllers_on = true;
        log_printf("Controller roll call...\n");
        int n = SDL_NumJoysticks();
        for (int i = 0; i < n; i++)
            add_controller(w, i);
        log_printf("End of controller roll call\n");
    }
    add_layer_aliases(controllers_on);
    add_input_device(w.input, make_mouse(w));
    add_input_device(w.input, make_cursor(w));
}

void close_sdl_devices(Window &w)
{
    if (controllers_on)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllers_on = false;
}

bool handle_device_event(Window &w, const SDL_Event &e, int64_t t)
{
    InputDevice *d = nullptr;
    switch (e.type) {
    case SDL_JOYDEVICEADDED:
        if (controllers_on && !known_instance(w, SDL_JoystickGetDeviceInstanceID(e.jdevice.which)))
            add_controller(w, e.jdevice.which);
        return true;
    case SDL_JOYDEVICEREMOVED:
        detach_controller(w, e.jdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if ((d = controller_by_instance(w, e.cbutton.which, true)))
            device_button_changed(*d, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN, stamp(*d, t));
        return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if ((d = controller_by_instance(w, e.jbutton.which, false)))
            device_button_changed(*d, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN, stamp(*d, t));
        return true;
    case SDL_JOYHATMOTION:
        if ((d = controller_by_instance(w, e.jhat.which, false)))
            hat_changed(*d, e.jhat.hat, e.jhat.value, stamp(*d, t));
        return true;
    case SDL_MOUSEMOTION:
        if ((d = mouse_device(w))) {
            d->axes[0] += e.motion.xrel;
            d->axes[1] += e.motion.yrel;
        }
        if ((d = cursor_device(w))) {
            d->axes = {to_drawable(&w, 0, e.motion.x), to_drawable(&w, 1, e.motion.y)};
            d->native_id = cursor_moved;
        }
        return true;
    case SDL_MOUSEWHEEL:
        if ((d = mouse_device(w)))
            d->axes[2] += e.wheel.y * 120; // a wheel notch, in the usual units
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Device order: left, right, middle.
        int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                : e.button.button == SDL_BUTTON_RIGHT  ? 1
                : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                       : -1;
        if (b >= 0 && (d = mouse_device(w)))
            device_button_changed(*d, b, e.type == SDL_MOUSEBUTTONDOWN, t);
        return true;
    }
    default:
        return false;
    }
}
