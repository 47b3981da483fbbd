// Input devices of a window: naming, ids, axis handles and button events.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/event_queue.h"
#include "platform/input.h"

// Two devices called "USB Pad" become "USBPad" and "USBPad#2". Blanks and periods must go because
// the patterns that read names back stop at them. A null instance name counts as an empty one.
const char *unique_device_name(const InputDevices &devices, const char *instance_name)
{
    std::string base;
    for (const char *p = instance_name ? instance_name : ""; *p; p++)
        if (*p != ' ' && *p != '.')
            base += *p;
    // A device name is read back with "%63[^.]", so longer names could never be bound.
    if (base.size() > 56)
        base.resize(56);
    std::string name = base;
    for (int n = 2; find_device_by_name(devices, name.c_str()); n++)
        name = base + "#" + std::to_string(n);
    return store_name(name.c_str());
}

// Adds up the characters at even and at odd positions and uses the odd sum as the high byte. "AB"
// gives 65 + 256 * 66 = 16961; if a listed device has that id, 16962 is tried next. The same name
// thus gets the same id again unless another device holds it.
int unique_device_id(const InputDevices &devices, const char *name)
{
    uint16_t even = 0;
    uint8_t odd = 0;
    for (int i = 0; name[i]; i++) {
        if (i % 2 == 0)
            even = (uint16_t)(even + (unsigned char)name[i]);
        else
            odd = (uint8_t)(odd + (unsigned char)name[i]);
    }
    int id = (even + 256 * odd) % 32768;
    // At most 32767 devices can be told apart; the list never comes near that.
    for (int tries = 0; tries < 32768 && (id == 0 || find_device_by_id(devices, id)); tries++)
        id = (id + 1) % 32768;
    return id;
}

InputDevice *find_device_by_name(const InputDevices &devices, const char *name)
{
    if (!name)
        return nullptr;
    for (InputDevice *d : devices.list)
        if (strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

InputDevice *find_device_by_id(const InputDevices &devices, int id)
{
    if (id <= 0)
        return nullptr;
    for (InputDevice *d : devices.list)
        if (d->id == id)
            return d;
    return nullptr;
}

void add_input_device(InputDevices &devices, InputDevice *device)
{
    // The counts are cut before the arrays are sized by them; later index checks rely on count and
    // array size agreeing.
    if (device->axis_count > device_max_axes)
        device->axis_count = device_max_axes;
    if (device->button_count > device_max_buttons)
        device->button_count = device_max_buttons;
    device->axes.assign(device->axis_count, 0);
    device->buttons.assign(device->button_count, 0);
    devices.list.insert(devices.list.begin(), device);
    // Takes off the empty end entry so that new names go before it; the last line of the function
    // puts it back.
    if (!devices.axis_names.empty() && devices.axis_names.back()[0] == 0)
        devices.axis_names.pop_back();
    if (!device->relative && device->list_axes) {
        for (int i = 0; i < device->axis_count; i++) {
            char name[300];
            snprintf(name, sizeof name, "%.200s axis %d", device->name, i);
            const char *stored = store_name(name);
            log_printf("Adding axis \"%s\"\n", stored);
            bool listed = false;
            // Comparing pointers is enough, as store_name returns the same pointer for equal
            // texts.
            for (const char *n : devices.axis_names)
                listed = listed || n == stored;
            if (!listed)
                devices.axis_names.push_back(stored);
        }
    }
    devices.axis_names.push_back(store_name(""));
}

// Devices still open are closed before they are destroyed. Axis handles are not freed here and
// point to deleted devices afterwards, so they must not be read or closed any more.
void destroy_input_devices(InputDevices &devices)
{
    if (!devices.list.empty())
        log_printf("Closing input devices\n");
    for (InputDevice *d : devices.list) {
        if (d->open_count > 0 && d->ops.close)
            d->ops.close(*d);
        d->open_count = 0;
        if (d->ops.destroy)
            d->ops.destroy(*d);
        delete d;
    }
    devices.list.clear();
    devices.axis_names.clear();
}

// The correction only grows. A stamp of 5000 arriving at 4900 sets it to 100 and returns 4900; a
// later stamp of 5050 arriving at 4960 then becomes 4950.
int64_t device_event_time(InputDevice &d, int64_t device_ms, int64_t now_ms)
{
    int64_t t = device_ms - d.correction_ms;
    if (t > now_ms) {
        d.correction_ms = device_ms - now_ms;
        t = now_ms;
    }
    return t;
}

void device_button_changed(InputDevice &d, int button, bool down, int64_t time_us)
{
    if (button < 0 || button >= d.button_count)
        return;
    if ((d.buttons[button] != 0) == down)
        return;
    // The state is recorded even for an unbound device, so repeats are still recognised once it
    // gets bound. Buttons above 255 are tracked too but post nothing, as the button number has
    // only the low byte of the event id.
    d.buttons[button] = down;
    // Button events only flow once a binding asked for them; an unbound pad
    // must not fill the queue while the player uses the keyboard.
    if (d.buttons_bound && d.events && button <= 255)
        post_event(*d.events, d.id << event_device_shift | button, down, time_us);
}

// Accepts "Pad.axis[2]" and "Pad axis 2". The first pattern takes the second spelling whole as a
// name and then misses the period, which gives the other pattern its turn. The caller owns the
// handle and returns it with close_axis.
AxisHandle *open_device_axis(InputDevices &devices, const char *name)
{
    if (!name)
        return nullptr;
    name = alias_target(name);
    char device_name[64];
    int index = -1;
    if (sscanf(name, "%63[^.].axis[%d]", device_name, &index) != 2 &&
        sscanf(name, "%63s axis %d", device_name, &index) != 2)
        return nullptr;
    InputDevice *d = find_device_by_name(devices, device_name);
    if (!d || index < 0 || index >= d->axis_count)
        return nullptr;
    // Only the first handle opens the device. If that fails the count stays 0, so the next attempt
    // calls open again.
    if (d->open_count == 0 && d->ops.open && !d->ops.open(*d))
        return nullptr;
    d->open_count++;
    return new AxisHandle{d, index};
}

int read_axis(AxisHandle *axis)
{
    if (!axis)
        return 0;
    InputDevice &d = *axis->device;
    // Polled first, so that the value read below includes what the device has just reported.
    if (d.ops.poll)
        d.ops.poll(d);
    int value = d.ops.read_axis ? d.ops.read_axis(d, axis->index) : d.axes[axis->index];
    // A relative axis reports the motion since its previous read.
    if (d.relative)
        d.axes[axis->index] = 0;
    return value;
}

// Counterpart of open_device_axis: the device itself is closed when its last handle goes, but
// stays in the list.
void close_axis(AxisHandle *axis)
{
    if (!axis)
        return;
    InputDevice &d = *axis->device;
    if (d.open_count > 0 && --d.open_count == 0 && d.ops.close)
        d.ops.close(d);
    delete axis;
}
