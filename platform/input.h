// Input devices, names and aliases: the plain part of the layer's input, kept
// apart from the window system so it can be exercised without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct InputDevice;
struct EventQueue;

// What a device does, in the order the layer needs it. Any entry may be null.
struct InputDeviceOps {
    bool (*acquire)(InputDevice &d);            // a button got bound: start delivering button events
    bool (*open)(InputDevice &d);               // its first axis handle opens
    void (*close)(InputDevice &d);              // its last axis handle closes
    int (*read_axis)(InputDevice &d, int axis); // current value (positions) or motion since the last read
    void (*poll)(InputDevice &d);               // fetch what the device has to say before it is read
    void (*destroy)(InputDevice &d);
};

inline constexpr int device_max_axes = 100;
inline constexpr int device_max_buttons = 500;

struct InputDevice {
    const char *name = nullptr; // from the name store; no blanks or periods
    int id = 0;                 // 1-32767, the upper half of its button event ids
    int axis_count = 0;
    int button_count = 0;
    int open_count = 0;
    bool buttons_bound = false;
    std::vector<int32_t> axes;
    std::vector<uint8_t> buttons;
    bool relative = false;
    bool list_axes = true;     // absolute axes go into the window's axis-name list
    int64_t correction_ms = 0; // device clock ahead of ours by this much
    InputDeviceOps ops{};
    void *native = nullptr; // the system's handle
    int native_id = -1;
    bool detached = false; // unplugged: keeps its name and id so handles stay valid
    EventQueue *events = nullptr;
};

struct AxisHandle {
    InputDevice *device;
    int index;
};

// Devices of one window, newest first, and the names of their absolute axes.
struct InputDevices {
    std::vector<InputDevice *> list;
    std::vector<const char *> axis_names; // always ends with an empty entry
};

// Stores a name once for the rest of the run; equal texts give the same pointer.
const char *store_name(const char *text);

// The device name for an instance name: blanks and periods removed, then
// "#2", "#3"... until no device in the list has it.
const char *unique_device_name(const InputDevices &devices, const char *instance_name);
// The id derived from the name's characters, moved on past 0 and ids taken.
int unique_device_id(const InputDevices &devices, const char *name);
InputDevice *find_device_by_name(const InputDevices &devices, const char *name);
InputDevice *find_device_by_id(const InputDevices &devices, int id);
// Takes ownership; names its absolute axes "<name> axis <i>" in the axis-name list.
void add_input_device(InputDevices &devices, InputDevice *device);
void destroy_input_devices(InputDevices &devices);

// A button's time on the layer's clock from the device's own stamp, learning
// how far the device's clock runs ahead so no event lands in the future.
int64_t device_event_time(InputDevice &d, int64_t device_ms, int64_t now_ms);
// Records a button state and posts its event when it changed and the device is bound.
void device_button_changed(InputDevice &d, int button, bool down, int64_t time_us);

// Name resolution for a set of devices (the window's operations call these).
int resolve_key_id(InputDevices &devices, const char *name);
const char *resolve_key_name(const InputDevices &devices, int id);
AxisHandle *open_device_axis(InputDevices &devices, const char *name);
const char *alias_target(const char *name);
// The layer's own aliases; the controller ones only when controllers are on.
void add_layer_aliases(bool controllers);

// Scan codes: the key-name table and the system's names.
struct KeyNameRow {
    const char *name;
    int code;
};
extern const KeyNameRow key_name_table[];
extern const int key_name_table_size;
// The system's name for a scan code, or "" when it has none. Provided by the
// window-system side; the table's names stay in charge of every key they list.
const char *system_key_name(int code);
bool relaxed_name_equal(const char *a, const char *b);
