// The window, its GL context and its messages on SDL. Everything that can be
// decided without a display lives elsewhere; this file only talks to SDL.
#include "platform/window.h"

#include <SDL.h>

#include "platform/scancodes.h"
#include "platform/sdl_devices.h"

namespace
{
struct Video {
    bool tried = false;
    bool ready = false;
    bool options_logged = false;
    std::vector<DisplayMode> modes;
};
Video video;

bool video_ready()
{
    if (!video.tried) {
        video.tried = true;
        // The game installs its own interrupt handling; SDL must not turn ^C into a quit event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "1");
        video.ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!video.ready)
            log_printf("Can't open the display: %s\n", SDL_GetError());
    }
    return video.ready;
}

RawMode raw_mode(const SDL_DisplayMode &m)
{
    return {m.w, m.h, (int)SDL_BITSPERPIXEL(m.format), m.refresh_rate};
}

DisplayMode desktop_mode()
{
    SDL_DisplayMode m;
    if (!video_ready() || SDL_GetDesktopDisplayMode(0, &m) != 0)
        return {640, 480, 0};
    return {m.w, m.h, (int)SDL_BITSPERPIXEL(m.format)};
}

int64_t now_us()
{
    PlatformTime t = get_time();
    return to_microseconds(t.seconds, t.microseconds);
}

// SDL stamps events with its own millisecond count; move it onto the layer's
// clock. The two clocks tick out of phase, so two events stamped alike could
// land up to a millisecond apart either way and swap places in the queue (a key
// released before it was pressed). An event SDL stamped no earlier than the last
// one therefore never lands before it.
int64_t event_time_us(Window &w, uint32_t sdl_stamp)
{
    uint32_t age = SDL_GetTicks() - sdl_stamp;
    int64_t t = now_us() - (int64_t)age * 1000;
    if (w.last_event_us != INT64_MIN && (int32_t)(sdl_stamp - w.last_sdl_stamp) < 0)
        return t; // stamped earlier, e.g. a late controller event: it sorts in
    if (t < w.last_event_us)
        t = w.last_event_us;
    w.last_sdl_stamp = sdl_stamp;
    w.last_event_us = t;
    return t;
}

void set_fullscreen(Window &w, int width, int height)
{
    DisplayMode desktop = desktop_mode();
    DisplayMode m = choose_mode(display_modes(), width, height, desktop);
    SDL_DisplayMode native;
    if (SDL_GetDesktopDisplayMode(0, &native) == 0 && (m.width != desktop.width || m.height != desktop.height)) {
        // Same colour depth and refresh as the desktop, only the size changes.
        native.w = m.width;
        native.h = m.height;
        SDL_SetWindowDisplayMode(w.native, &native);
        SDL_SetWindowFullscreen(w.native, SDL_WINDOW_FULLSCREEN);
    } else {
        SDL_SetWindowFullscreen(w.native, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    w.fullscreen_mode = m;
    w.width = m.width;
    w.height = m.height;
    w.fullscreen_active = true;
}

void set_windowed(Window &w, int width, int height)
{
    w.fullscreen_active = false;
    SDL_SetWindowFullscreen(w.native, 0);
    if (width <= 0 || height <= 0) {
        DisplayMode d = desktop_mode();
        width = d.width;
        height = d.height;
    }
    SDL_SetWindowSize(w.native, width, height);
    SDL_SetWindowPosition(w.native, 0, 0);
    SDL_ShowWindow(w.native);
    w.width = width;
    w.height = height;
}

void carry_out_mode_switch(Window &w)
{
    std::lock_guard<std::recursive_mutex> frame(w.frame_lock);
    w.switch_pending = false;
    w.busy = true;
    if (w.switch_flags & window_fullscreen)
        set_fullscreen(w, w.switch_width, w.switch_height);
    else
        set_windowed(w, w.switch_width, w.switch_height);
    w.busy = false;
}

void post_typed_character(Window &w, SDL_Keycode key, int64_t t)
{
    // Text input leaves out the control characters the game's menus use.
    int c = key == SDLK_TAB                              ? 9
            : key == SDLK_RETURN || key == SDLK_KP_ENTER ? 13
            : key == SDLK_ESCAPE                         ? 27
            : key == SDLK_BACKSPACE                      ? 8
            : key == SDLK_DELETE                         ? 127
                                                         : 0;
    if (c)
        post_event(w.events, c, true, t);
}

void post_text(Window &w, const char *utf8, int64_t t)
{
    const unsigned char *p = (const unsigned char *)utf8;
    while (*p) {
        unsigned c = *p++;
        if (c >= 0xc0 && c < 0xe0 && (*p & 0xc0) == 0x80) {
            c = (c & 0x1f) << 6 | (*p++ & 0x3f);
        } else if (c >= 0x80) {
            // Characters beyond Latin-1 have no id; skip the rest of the sequence.
            while ((*p & 0xc0) == 0x80)
                p++;
            continue;
        }
        if (c < 256)
            post_event(w.events, (int)c, true, t);
    }
}

void handle_window_event(Window &w, const SDL_WindowEvent &e)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        std::lock_guard<std::recursive_mutex> frame(w.frame_lock);
        if (w.context)
            SDL_GL_GetDrawableSize(w.native, &w.width, &w.height);
        log_printf("Window size %dx%d\n", w.width, w.height);
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        post_event(w.events, event_close, true, now_us());
        break;
    default:
        break;
    }
}

void handle_event(Window &w, const SDL_Event &e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int64_t t = event_time_us(w, e.key.timestamp);
        int code = pc_scan_code(e.key.keysym.scancode);
        if (code >= 0)
            post_event(w.events, event_key_base + code, e.type == SDL_KEYDOWN, t);
        if (e.type == SDL_KEYDOWN)
            post_typed_character(w, e.key.keysym.sym, t);
        break;
    }
    case SDL_TEXTINPUT:
        post_text(w, e.text.text, event_time_us(w, e.text.timestamp));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                : e.button.button == SDL_BUTTON_MIDDLE ? 1
                : e.button.button == SDL_BUTTON_RIGHT  ? 2
                                                       : -1;
        int64_t t = event_time_us(w, e.button.timestamp);
        if (b >= 0)
            post_event(w.events, event_mouse_left + b, e.type == SDL_MOUSEBUTTONDOWN, t);
        handle_device_event(w, e, t);
        break;
    }
    case SDL_WINDOWEVENT:
        handle_window_event(w, e.window);
        break;
    default:
        handle_device_event(w, e, event_time_us(w, e.common.timestamp));
        break;
    }
}

void handle_sdl_messages(Window &w)
{
    if (w.switch_pending)
        carry_out_mode_switch(w);
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle_event(w, e);
}

void log_options_once()
{
    if (video.options_logged)
        return;
    video.options_logged = true;
    int threaded = option_flag("threaded", 0);
    log_printf("Options:\n");
    log_printf("%10s [%s]\n", "threaded:", threaded ? "on" : "off");
    // SDL wants the window's events on the thread that opened the display,
    // so the messages are always handled when the game asks for events.
    if (threaded)
        log_printf("Window messages are handled on the main thread with SDL\n");
}

void set_gl_attributes(int bits, int alpha_bits, int depth_bits, int stencil_bits, int accumulation_bits)
{
    int colour = bits == 32 ? 24 : bits;
    int r = colour >= 24 ? 8 : 5, g = colour >= 24 ? 8 : colour == 16 ? 6 : 5, b = r;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, colour > 8 ? r : 0);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colour > 8 ? g : 0);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, colour > 8 ? b : 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumulation_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumulation_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumulation_bits / 4);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumulation_bits / 4);
}

bool create_native_window(Window &w, int flags)
{
    int width = w.width, height = w.height;
    if (width <= 0 || height <= 0) {
        DisplayMode d = desktop_mode();
        width = d.width;
        height = d.height;
    }
    log_printf("Creating window\n");
    uint32_t sdl_flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    w.native =
        SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, sdl_flags);
    if (!w.native) {
        log_error("Can't create window!\n");
        log_printf("%s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowData(w.native, "trialto", &w);
    int asked_width = w.width, asked_height = w.height;
    w.width = width;
    w.height = height;
    // Full screen without a size takes the desktop as it is: the display mode
    // is only switched for a size the player chose, even when the desktop's
    // own size is missing from the mode list.
    if (flags & window_fullscreen)
        set_fullscreen(w, asked_width, asked_height);
    SDL_RaiseWindow(w.native);
    SDL_StartTextInput();
    return true;
}

bool create_context(Window &w)
{
    log_printf("Creating OpenGL context\n");
    w.context = SDL_GL_CreateContext(w.native);
    if (!w.context) {
        log_printf("Couldn't create OpenGL context\n");
        log_printf("%s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(w.native, (SDL_GLContext)w.context);
    SDL_GL_GetDrawableSize(w.native, &w.width, &w.height);
    return true;
}
} // namespace

const DisplayMode *display_modes()
{
    if (video.modes.empty()) {
        std::vector<RawMode> raw;
        SDL_DisplayMode m;
        bool have_desktop = video_ready() && SDL_GetDesktopDisplayMode(0, &m) == 0;
        RawMode desktop = have_desktop ? raw_mode(m) : RawMode{};
        int n = video.ready ? SDL_GetNumDisplayModes(0) : 0;
        for (int i = 0; i < n; i++)
            if (SDL_GetDisplayMode(0, i, &m) == 0)
                raw.push_back(raw_mode(m));
        video.modes = build_mode_list(have_desktop ? &desktop : nullptr, raw.data(), (int)raw.size());
    }
    return video.modes.data();
}

Window *open_window(const char *title, int width, int height, int flags, int alpha_bits, int depth_bits,
                    int stencil_bits, int accumulation_bits)
{
    if (!video_ready())
        return nullptr;
    display_modes();
    log_options_once();
    Window *w = new Window;
    w->title = title ? title : "";
    w->width = width;
    w->height = height;
    w->bits = flags & 0xff;
    w->owner = std::this_thread::get_id();
    w->handle_messages = handle_sdl_messages;
    set_gl_attributes(w->bits, alpha_bits, depth_bits, stencil_bits, accumulation_bits);
    if (!create_native_window(*w, flags)) {
        delete w;
        return nullptr;
    }
    open_sdl_devices(*w);
    if (!create_context(*w)) {
        close_window(w);
        return nullptr;
    }
    return w;
}

void close_window(Window *w)
{
    if (!w)
        return;
    if (w->context) {
        log_printf("Deleting OpenGL context\n");
        SDL_GL_MakeCurrent(w->native, nullptr);
        SDL_GL_DeleteContext((SDL_GLContext)w->context);
        w->context = nullptr;
    }
    w->close_requested = true;
    destroy_input_devices(w->input);
    close_sdl_devices(*w);
    log_printf("Destroying window\n");
    if (w->native) {
        // Leaving full screen puts the desktop's own mode back.
        SDL_SetWindowFullscreen(w->native, 0);
        SDL_DestroyWindow(w->native);
    }
    log_printf("Window shutdown complete\n");
    delete w;
}

int switch_video_mode(Window *w, int width, int height, int flags)
{
    if (!w)
        return 0;
    std::lock_guard<std::recursive_mutex> frame(w->frame_lock);
    w->switch_pending = true;
    w->switch_width = width;
    w->switch_height = height;
    w->switch_flags = flags;
    return 1;
}

bool begin_frame(Window *w, int *width, int *height)
{
    if (!w || !w->context)
        return false;
    uint32_t state = SDL_GetWindowFlags(w->native);
    if (state & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
        return false;
    w->frame_lock.lock();
    if (w->busy) {
        w->frame_lock.unlock();
        return false;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w->native, &dw, &dh);
    *width = dw > 0 ? dw : w->width;
    *height = dh > 0 ? dh : w->height;
    w->frame_open = true;
    return true;
}

int swap_frame(Window *w)
{
    if (!w || !w->context)
        return 0;
    SDL_GL_SwapWindow(w->native);
    // A swap without begin_frame (a splash frame drawn regardless) holds no lock to give back.
    if (w->frame_open) {
        w->frame_open = false;
        w->frame_lock.unlock();
    }
    return 1;
}

void *gl_proc_address(const char *name)
{
    return name && video.ready ? SDL_GL_GetProcAddress(name) : nullptr;
}
