// The one window of the program and what the layer keeps with it. Internal to
// the platform folder (and its tests, which build a window without a display).
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "platform/input.h"
#include "platform/log_internal.h"
#include "platform/platform.h"

struct SDL_Window;

struct Window {
    SDL_Window *native = nullptr;
    void *context = nullptr; // the GL context, null until created
    std::string title;
    int width = 0; // the client size, kept up to date
    int height = 0;
    int bits = 0;
    bool fullscreen_active = false;
    bool busy = false;
    bool close_requested = false;
    DisplayMode fullscreen_mode{}; // the mode chosen for full screen

    std::recursive_mutex frame_lock;
    bool frame_open = false; // begin_frame handed out a frame that swap_frame has not ended
    EventQueue events;
    InputDevices input;
    // The last SDL stamp moved onto the layer's clock, and where it landed.
    uint32_t last_sdl_stamp = 0;
    int64_t last_event_us = INT64_MIN;

    // A mode switch asked for by switch_video_mode, carried out when messages are handled.
    bool switch_pending = false;
    int switch_width = 0;
    int switch_height = 0;
    int switch_flags = 0;

    // Handles the window system's pending messages; null for a window without a display.
    void (*handle_messages)(Window &w) = nullptr;
    std::thread::id owner;
};

// Mode choice for full screen: among the listed modes at least as large as
// asked for, the one with the least excess; the desktop size otherwise.
DisplayMode choose_mode(const DisplayMode *modes, int width, int height, DisplayMode desktop);

// The mode list from the display's modes (desktop first), with its log lines.
struct RawMode {
    int width, height, bits, refresh;
};
std::vector<DisplayMode> build_mode_list(const RawMode *desktop, const RawMode *modes, int count);
