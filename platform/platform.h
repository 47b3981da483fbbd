// The platform layer: the one place the game reaches the operating system.
// Window and GL context, the millisecond clock and precise sleep, the queue of
// time-stamped input events, named keys and axes, the log file, the message box
// and run-time options. Everything here is called from the main thread unless
// said otherwise. Only this folder includes SDL. Sound output is in
// platform/audio.h.
#pragma once

#include <cstdarg>
#include <cstdint>

struct Window;
struct AxisHandle;

struct DisplayMode {
    int width;
    int height;
    int bits;
};

// Open flags: bits 0-7 colour depth, plus this for full screen.
inline constexpr int window_fullscreen = 0x200;

// Event ids.
inline constexpr int event_key_base = 4096;   // + scan code (extended keys + 256)
inline constexpr int event_mouse_left = 8192; // 8193 middle, 8194 right
inline constexpr int event_close = 57005;     // the window's close button
inline constexpr int event_device_shift = 16; // device d button b is d * 65536 + b

struct PlatformTime {
    int64_t seconds;
    int64_t microseconds;
};

struct InputEvent {
    int id;
    int pressed; // non-zero for a press
};

Window *open_window(const char *title, int width, int height, int flags, int alpha_bits, int depth_bits,
                    int stencil_bits, int accumulation_bits);
void close_window(Window *w);
const DisplayMode *display_modes(); // ends with a zero entry
int switch_video_mode(Window *w, int width, int height, int flags);
bool begin_frame(Window *w, int *width, int *height); // false: draw nothing now
int swap_frame(Window *w);                            // 0 when the window is gone

PlatformTime get_time();
void sleep_for(int64_t seconds, int64_t microseconds);
double get_seconds(); // get_time as seconds, for callers that want one number

bool next_event(Window *w, InputEvent *event);
bool next_event_before(Window *w, int64_t seconds, int64_t microseconds, InputEvent *event);

int key_id(Window *w, const char *name); // -1 when the name means nothing
const char *key_name(Window *w, int id); // stays valid for the run; null when unknown
AxisHandle *open_axis(Window *w, const char *name);
int read_axis(AxisHandle *axis);
void close_axis(AxisHandle *axis);
const char *const *axis_names(Window *w); // ends with an empty entry
int add_alias(const char *name, const char *target);

#if defined(__GNUC__)
#define PLATFORM_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define PLATFORM_PRINTF(a, b)
#endif

void log_printf(const char *format, ...) PLATFORM_PRINTF(1, 2);
void log_vprintf(const char *format, va_list args);
void close_log();
void message_box(const char *caption, const char *format, ...) PLATFORM_PRINTF(2, 3);

int option_flag(const char *name, int default_value);
int option_int(const char *name, int default_value);

// OpenGL entry points by name, for the renderer's extension functions.
void *gl_proc_address(const char *name);

// Platform services of the data files: the executable's directory (with a
// trailing "/"), the per-user data folder (XDG, without "/Trialto/"), making a
// directory and opening a folder in the desktop's file browser.
const char *executable_directory();
const char *user_data_directory(); // null when it cannot be named
bool make_directory(const char *path);
bool open_folder(const char *path);
