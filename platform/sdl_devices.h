// The window system's input devices behind the layer's device list: the
// pointer, the relative mouse, and every controller SDL reports.
#pragma once

#include <cstdint>

union SDL_Event;
struct Window;

// Opens SDL's controller service and runs the roll call, then adds the
// pointer and mouse devices and the layer's aliases.
void open_sdl_devices(Window &w);
// Device events (plugging, buttons, motion); false when the event is not one.
bool handle_device_event(Window &w, const SDL_Event &e, int64_t time_us);
// After the devices are destroyed: lets go of the controller service.
void close_sdl_devices(Window &w);
