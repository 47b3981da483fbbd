/*
 * Runs the game as a loop of frames, each drawing once and then running as many fixed-length ticks
 * as the elapsed time calls for. pace_frame moves app.target_time forward, and run_due_ticks steps
 * app.tick_clock until it has caught up. A tick takes the input events that belong to it, sums the
 * bindings into app.controls, hands those to the editor, the bike or the camera, and then steps
 * the network and the race. The functions share their state through app and reach the rest of the
 * game through the hooks in seams, which may be unset and are tested before each call.
 */
#include "core/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/menu.h"
#include "core/messages.h"
#include "core/settings.h"

FixedKeys fixed_keys;

// -1 marks a key without an id. The values follow the order of the fields in FixedKeys, with close
// last.
void reset_fixed_keys()
{
    fixed_keys = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, event_close};
}

// A name the window does not know keeps the id it had, so close still works through event_close.
void name_fixed_keys(Window *window)
{
    FixedKeys &k = fixed_keys;
    struct {
        int *id;
        const char *name;
    } fixed[] = {{&k.up, "up"},
                 {&k.down, "down"},
                 {&k.left, "left"},
                 {&k.right, "right"},
                 {&k.enter, "enter"},
                 {&k.keypad_enter, "keypad enter"},
                 {&k.esc, "esc"},
                 {&k.pause, "pause"},
                 {&k.cursor_left, "cursor-left"},
                 {&k.cursor_right, "cursor-right"},
                 {&k.page_up, "page up"},
                 {&k.page_down, "page down"},
                 {&k.close, "close"}};
    for (auto &f : fixed) {
        int id = key_id(window, f.name);
        if (id >= 0)
            *f.id = id;
    }
}

namespace
{
// A missing hook means offline.
bool connected()
{
    return seams.connected && seams.connected();
}

bool track_loaded()
{
    return seams.track_loaded && seams.track_loaded();
}

int local_slot()
{
    return seams.local_slot ? seams.local_slot() : no_slot;
}

bool slot_has_bike(int slot)
{
    return seams.slot_has_bike && seams.slot_has_bike(slot);
}

void run_race_tick()
{
    if (seams.race_tick)
        seams.race_tick();
}

bool pressed_action(const InputEvent &e, Action a)
{
    // The test for a negative id keeps an unbound action from matching.
    return e.pressed && action_bindings[a].key_id >= 0 && e.id == action_bindings[a].key_id;
}

// Any open page closes; -1 means no menu.
void toggle_menu()
{
    app.menu_page = app.menu_page < 0 ? 0 : -1;
}

// Digit 0 is the free camera; 1..9 the track cameras (the seam limits them).
void select_camera_digit(int digit)
{
    if (seams.select_camera)
        seams.select_camera(digit - 1);
}

// Continues event handling once menus, console and pause have had their say.
void handle_view_event(const InputEvent &e)
{
    if (pressed_action(e, action_pause) && !connected())
        app.paused = !app.paused;
    if (pressed_action(e, action_step) && app.paused)
        run_race_tick();
    if (e.id == '\t' && e.pressed) {
        // The bikes are settled while the view is still the editor, before Tab moves on.
        if (app.view_mode == ViewMode::editor && seams.settle_bikes)
            seams.settle_bikes();
        app.view_mode = next_view_mode(app.view_mode, app.flags.editor);
    }
    if (pressed_action(e, action_rewind) && seams.seek)
        seams.seek(-1);
    if (pressed_action(e, action_skip) && seams.seek)
        seams.seek(+1);
    if ((pressed_action(e, action_prev) || pressed_action(e, action_next)) && seams.change_viewed_rider)
        seams.change_viewed_rider(pressed_action(e, action_prev) ? -1 : +1);
    if (pressed_action(e, action_screenshot) && app.view_mode != ViewMode::editor && seams.screenshot)
        seams.screenshot();
    if (e.pressed && e.id >= '0' && e.id <= '9')
        select_camera_digit(e.id - '0');
}

void read_axis_bindings()
{
    for (auto &c : control_bindings) {
        InputBinding &in = c.input;
        if (!in.axis)
            continue;
        // Maps the part of the axis between axis_min and axis_max to 0..1. For the negative half
        // (0 to -1), a reading of -16384 is -0.5 and gives 0.5. An empty span gives 0 instead of a
        // division by zero.
        float span = in.axis_max - in.axis_min;
        float raw = read_axis(in.axis) / 32768.0f;
        float v = span != 0 ? (raw - in.axis_min) / span : 0;
        c.value = std::clamp(v, 0.0f, 1.0f);
    }
    // Keys and axes add up, so bindings of opposite scale on one control cancel out. run_one_tick
    // must have zeroed the controls before.
    for (auto &c : control_bindings)
        app.controls[c.control] += c.scale * c.value;
}

void apply_controls()
{
    if (app.view_mode == ViewMode::editor) {
        if (seams.editor_step)
            seams.editor_step();
        return;
    }
    // The bike gets the controls only while the player watches their own bike with no menu open;
    // otherwise they move the camera.
    bool to_bike = app.menu_page < 0 && app.view_mode != ViewMode::no_track && app.viewed_slot == local_slot() &&
                   slot_has_bike(app.viewed_slot);
    if (to_bike) {
        if (seams.apply_controls)
            seams.apply_controls(app.controls);
    } else if (seams.camera_controls) {
        seams.camera_controls(app.controls);
    }
}

void take_tick_events(double due, double now)
{
    InputEvent e;
    for (;;) {
        // The last tick of a frame takes everything waiting. Earlier ones ask only for events
        // before their own moment, so a press and release within one long frame can fall into
        // different ticks.
        bool got = due >= now ? app.host.next_event(&e) : app.host.next_event_before(due, &e);
        if (!got)
            break;
        handle_event(e);
    }
}
} // namespace

// The cycle is rider, editor if enabled, chase, camera and back to rider. Without a track there is
// nothing to switch to.
ViewMode next_view_mode(ViewMode mode, bool editor_enabled)
{
    switch (mode) {
    case ViewMode::rider:
        return editor_enabled ? ViewMode::editor : ViewMode::chase;
    case ViewMode::editor:
        return ViewMode::chase;
    case ViewMode::chase:
        return ViewMode::camera;
    case ViewMode::camera:
        return ViewMode::rider;
    case ViewMode::no_track:
        return ViewMode::no_track;
    }
    return mode;
}

// Later rules override earlier ones, so the order matters: a slot without a bike forces the camera
// even on the local player, and a missing track overrides everything.
void fix_view_mode()
{
    bool loaded = track_loaded();
    if (loaded && app.view_mode == ViewMode::no_track)
        app.view_mode = ViewMode::rider;
    bool riding_view =
        app.view_mode == ViewMode::rider || app.view_mode == ViewMode::chase || app.view_mode == ViewMode::editor;
    if (app.viewed_slot == local_slot() && !riding_view)
        app.view_mode = ViewMode::rider;
    if (!slot_has_bike(app.viewed_slot))
        app.view_mode = ViewMode::camera;
    if (!loaded)
        app.view_mode = ViewMode::no_track;
}

// Passes an event down a chain in which the first taker ends it: close, key capture, editor
// releases, esc, the open menu, the console key, editor presses, and last the view keys.
void handle_event(const InputEvent &e)
{
    if (e.id == fixed_keys.close) {
        app.quit = true;
        return;
    }
    // Records that the page changed since the previous event; run_frame clears the flag.
    if (app.menu_page != app.last_event_menu_page) {
        app.menu_switched = true;
        app.last_event_menu_page = app.menu_page;
    }
    // Done before any of the returns below, so that a key released while a menu is open does not
    // leave its control stuck on.
    for (auto &c : control_bindings)
        if (c.input.key_id >= 0 && c.input.key_id == e.id)
            c.value = e.pressed ? 1 : 0;
    if (e.id == fixed_keys.cursor_left)
        app.pointer_held = e.pressed != 0;
    if (capture_active()) {
        // The binding being captured takes the key; "esc" gives up.
        if (e.pressed && e.id == fixed_keys.esc)
            end_capture();
        else if (e.pressed)
            capture_key(e.id, app.game_clock);
        return;
    }
    // The editor's strokes and drags end at the button's release.
    if (!e.pressed && app.menu_page < 0 && app.view_mode == ViewMode::editor && seams.editor_key) {
        seams.editor_key(e);
        return;
    }
    if (!e.pressed)
        return;
    if (e.id == fixed_keys.esc) {
        toggle_menu();
        return;
    }
    if (app.menu_page >= 0) {
        if (seams.menu_key)
            seams.menu_key(e.id, e.pressed);
        // The menu action may have unloaded the track.
        if (!track_loaded())
            app.view_mode = ViewMode::no_track;
        return;
    }
    if (pressed_action(e, action_console) && app.view_mode != ViewMode::editor) {
        app.menu_page = 16;
        return;
    }
    if (app.view_mode == ViewMode::no_track)
        return;
    // Keys the editor does not claim go on to the view keys.
    if (app.view_mode == ViewMode::editor && seams.editor_key && seams.editor_key(e))
        return;
    handle_view_event(e);
}

void run_one_tick()
{
    app.tick_clock += tick_seconds;
    double now = app.previous_frame_time;
    // Converts the tick's game time to the host's clock, taking target_time as now. With now
    // 100.00, target_time 5.00 and tick_clock 4.98, the tick was due at 99.98.
    double due = now - (app.target_time - app.tick_clock);
    std::fill(app.controls, app.controls + control_count, 0.0f);
    take_tick_events(due, now);
    capture_step(app.game_clock);
    read_axis_bindings();
    apply_controls();
    // Editing offline stops both network and race; while connected, both go on behind the editor.
    bool editing_offline = app.view_mode == ViewMode::editor && !connected();
    if (connected())
        app.paused = false; // a networked race cannot pause
    if (!editing_offline && seams.network_step)
        seams.network_step();
    // The network step can end with the track gone, so this is checked again before the race runs.
    if (!track_loaded())
        app.view_mode = ViewMode::no_track;
    if (editing_offline || app.paused || app.view_mode == ViewMode::no_track)
        return;
    double estimate = seams.server_tick_estimate ? seams.server_tick_estimate() : 0;
    // Online, the race waits until the server's tick estimate has reached 1.
    if (!connected() || estimate >= 1) {
        run_race_tick();
        if (seams.record_audio_block)
            seams.record_audio_block();
    }
}

// The last tick may pass target_time by less than one tick. The surplus stays in the clocks and
// shortens the next wait, so no time is lost or gained.
void run_due_ticks()
{
    while (app.tick_clock < app.target_time)
        run_one_tick();
}

namespace
{
// Draws one frame; false when the window has gone.
bool draw_frame()
{
    // Without a window, or when begin_frame refuses, the frame is skipped but the game goes on.
    if (!app.window)
        return true;
    int w, h;
    if (!begin_frame(app.window, &w, &h))
        return true;
    app.draw_width = w;
    app.draw_height = h;
    if (choice_text(settings.video_mode) == "Windowed") {
        settings.xres = w; // the last windowed size is kept
        settings.yres = h;
    }
    if (seams.draw_view)
        seams.draw_view(app.view_mode, app.viewed_slot);
    return swap_frame(app.window) != 0;
}
} // namespace

// Returns false to end the loop. The view mode is put right first, so that drawing never gets a
// view that the track or slot cannot show.
bool run_frame()
{
    if (quit_requested_by_signal())
        app.quit = true;
    fix_view_mode();
    if (!draw_frame())
        return false;
    if (seams.frame_sound)
        seams.frame_sound();
    // Must come before run_due_ticks, which relies on the new target_time and previous_frame_time.
    pace_frame();
    menu_pointer_frame();
    // Cleared after the pointer has been handled and before the ticks, so a switch made by a
    // tick's event lasts until this point of the next frame.
    app.menu_switched = false;
    run_due_ticks();
    if (seams.after_ticks)
        seams.after_ticks();
    expire_messages(app.game_clock);
    return !app.quit;
}

void run_main_loop()
{
    // Starts the clock here so that the time spent starting up is not counted as the first frame.
    app.previous_frame_time = app.host.now();
    // The page opened at start-up was not opened by a key, so the first key
    // must reach it.
    app.last_event_menu_page = app.menu_page;
    while (!app.quit && run_frame()) {
    }
}
