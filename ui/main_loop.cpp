/*
 * Runs the game frame by frame: run_frame settles the view mode, draws, lets pace_frame move the
 * target time forward, then run_due_ticks runs ticks until the tick clock reaches that target.
 * Each tick takes the input events that fall due in it through handle_event, rebuilds app.controls
 * from the bindings, hands them to the bike, a camera or the editor, and then steps the network
 * and the race. handle_event offers an event in a fixed order to key capture, the menu, the editor
 * and the view keys. The state they share lives in app, so the order of these steps matters.
 */
#include "ui/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/game_sound.h"
#include "core/menu.h"
#include "core/messages.h"
#include "core/rider_controls.h"
#include "core/settings.h"
#include "editor/editor_game.h"
#include "net/client.h"
#include "race/race.h"
#include "render/frame_capture.h"
#include "render/scene.h"
#include "replay/demo.h"
#include "session/session.h"
#include "sim/bike.h"
#include "sim/rider.h"
#include "track/track_load.h"
#include "ui/frame_draw.h"
#include "ui/menu_pages.h"

// Called by run_one_tick and also by the step key while paused, so a replacement counts both.
void (*loop_race_tick)() = race_tick;
std::function<void(ViewMode mode, int viewed_slot)> loop_draw_view = draw_view;

namespace
{
int local_slot()
{
    return race.local_slot;
}

// A negative key_id means that no key is bound, and such an action never fires.
bool pressed_action(const InputEvent &e, Action a)
{
    return e.pressed && action_bindings[a].key_id >= 0 && e.id == action_bindings[a].key_id;
}

void toggle_menu()
{
    app.menu_page = app.menu_page < 0 ? 0 : -1;
}

// Digit 0 is the free camera; 1..9 the track cameras (the scene limits them).
void select_camera_digit(int digit)
{
    select_track_camera(digit - 1);
}

// The player's controls of this tick to his bike; the clutch eases in from
// the bike's own engagement.
void controls_to_local_bike(const float *controls)
{
    Bike *bike = slot_bike(race.local_slot);
    if (!bike)
        return;
    // Backing up in a time trial gives up the attempt: the rider starts a new one.
    if (race.time_trial && controls[control_back_up] > 0.5f && choice_text(settings.time_trial_abort) == "Yes")
        restart_time_trial();
    const BikeSetup &s = settings.setup;
    RiderCommand c = controls_to_rider(controls, s.reverse_steering.index == 1, s.sticky_dab.index == 1,
                                       bike->controls.clutch, race.control_state);
    apply_rider_command(bike, c);
}

// Continues event handling once menus, console and pause have had their say.
void handle_view_event(const InputEvent &e)
{
    if (pressed_action(e, action_pause) && !is_connected())
        app.paused = !app.paused;
    // While paused, run_one_tick returns before its race tick, so the step key runs one directly.
    if (pressed_action(e, action_step) && app.paused)
        loop_race_tick();
    if (e.id == '\t' && e.pressed) {
        // This must come before the mode changes, since it applies only on leaving the editor.
        if (app.view_mode == ViewMode::editor)
            settle_bikes();
        app.view_mode = next_view_mode(app.view_mode, app.flags.editor);
    }
    if (pressed_action(e, action_rewind))
        seek_demo(-1);
    if (pressed_action(e, action_skip))
        seek_demo(+1);
    if (pressed_action(e, action_prev) || pressed_action(e, action_next))
        change_viewed_rider(pressed_action(e, action_prev) ? -1 : +1);
    if (pressed_action(e, action_screenshot) && app.view_mode != ViewMode::editor)
        request_screenshot();
    if (e.pressed && e.id >= '0' && e.id <= '9')
        select_camera_digit(e.id - '0');
}

void read_axis_bindings()
{
    for (auto &c : control_bindings) {
        InputBinding &in = c.input;
        if (!in.axis)
            continue;
        // The reading is scaled between the binding's two ends. With ends 0 and 1, a raw 16384
        // gives 0.5; with ends 0 and -1, a raw -16384 gives 0.5 too, so reversed axes work. Equal
        // ends give 0 instead of a division by zero.
        float span = in.axis_max - in.axis_min;
        float raw = read_axis(in.axis) / 32768.0f;
        float v = span != 0 ? (raw - in.axis_min) / span : 0;
        c.value = std::clamp(v, 0.0f, 1.0f);
    }
    // Bindings of the same control add up. A key's value persists from its press to its release,
    // so a held key counts in every tick.
    for (auto &c : control_bindings)
        app.controls[c.control] += c.scale * c.value;
}

void apply_controls()
{
    if (app.view_mode == ViewMode::editor) {
        editor_loop_step();
        return;
    }
    // With a menu open or another rider viewed, the same controls move the cameras and the
    // player's bike gets none.
    bool to_bike = app.menu_page < 0 && app.view_mode != ViewMode::no_track && app.viewed_slot == local_slot() &&
                   slot_has_bike(app.viewed_slot);
    if (to_bike)
        controls_to_local_bike(app.controls);
    else
        move_view_cameras(app.controls);
}

void take_tick_events(double due, double now)
{
    InputEvent e;
    for (;;) {
        // A tick that lies before the frame's time takes only the events before its due time; the
        // last one drains the queue. A quick press and release can so reach different ticks of one
        // frame.
        bool got = due >= now ? app.host.next_event(&e) : app.host.next_event_before(due, &e);
        if (!got)
            break;
        handle_event(e);
    }
}
} // namespace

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

void fix_view_mode()
{
    // The checks run in order and later ones win: a viewed slot without a bike forces the camera
    // mode, and no track overrides everything.
    bool loaded = track_is_loaded();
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

void handle_event(const InputEvent &e)
{
    if (e.id == fixed_keys.close) {
        app.quit = true;
        return;
    }
    // Noticed at the first event after the page changed. menu_key then ignores keys until
    // run_frame clears the flag.
    if (app.menu_page != app.last_event_menu_page) {
        app.menu_switched = true;
        app.last_event_menu_page = app.menu_page;
    }
    // Done before any early return, so a release is seen even with a menu open and no control
    // stays stuck on.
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
    if (!e.pressed && app.menu_page < 0 && app.view_mode == ViewMode::editor) {
        editor_event(e);
        return;
    }
    if (!e.pressed)
        return;
    if (e.id == fixed_keys.esc) {
        toggle_menu();
        return;
    }
    if (app.menu_page >= 0) {
        menu_key(e.id);
        if (!track_is_loaded())
            app.view_mode = ViewMode::no_track;
        return;
    }
    if (pressed_action(e, action_console) && app.view_mode != ViewMode::editor) {
        app.menu_page = 16;
        return;
    }
    if (app.view_mode == ViewMode::no_track)
        return;
    // Events the editor does not use go on to the view keys, which is how Tab leaves the editor.
    if (app.view_mode == ViewMode::editor && editor_event(e))
        return;
    handle_view_event(e);
}

void run_one_tick()
{
    app.tick_clock += tick_seconds;
    double now = app.previous_frame_time;
    // The tick's moment in wall time. If the target is 0.020 s ahead of the tick clock before the
    // step, it is 0.0122 s ahead after it, and the tick takes events up to 0.0122 s before the
    // frame's time.
    double due = now - (app.target_time - app.tick_clock);
    std::fill(app.controls, app.controls + control_count, 0.0f);
    take_tick_events(due, now);
    capture_step(app.game_clock);
    read_axis_bindings();
    apply_controls();
    bool editing_offline = app.view_mode == ViewMode::editor && !is_connected();
    if (is_connected())
        app.paused = false; // a networked race cannot pause
    // The network is stepped even when no race tick follows, for instance without a track.
    if (!editing_offline)
        network_step();
    if (!track_is_loaded())
        app.view_mode = ViewMode::no_track;
    if (editing_offline || app.paused || app.view_mode == ViewMode::no_track)
        return;
    // Online, the race stands still until the estimated server tick reaches 1.
    if (!is_connected() || server_tick_estimate() >= 1) {
        loop_race_tick();
        record_audio_block();
    }
}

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
    if (!app.window)
        return true;
    int w, h;
    // A frame that cannot begin is skipped and the loop goes on; only a failed swap ends it.
    if (!begin_frame(app.window, &w, &h))
        return true;
    app.draw_width = w;
    app.draw_height = h;
    if (choice_text(settings.video_mode) == "Windowed") {
        settings.xres = w; // the last windowed size is kept
        settings.yres = h;
    }
    loop_draw_view(app.view_mode, app.viewed_slot);
    return swap_frame(app.window) != 0;
}
} // namespace

bool run_frame()
{
    if (quit_requested_by_signal())
        app.quit = true;
    fix_view_mode();
    if (!draw_frame())
        return false;
    engine_sound_frame();
    // This moves the target time, so it has to precede run_due_ticks.
    pace_frame();
    menu_pointer_frame();
    app.menu_switched = false;
    run_due_ticks();
    warp_after_ticks();
    rebuild_changed_local_bike();
    expire_messages(app.game_clock);
    return !app.quit;
}

void run_main_loop()
{
    app.previous_frame_time = app.host.now();
    // The page opened at start-up was not opened by a key, so the first key
    // must reach it.
    app.last_event_menu_page = app.menu_page;
    while (!app.quit && run_frame()) {
    }
}
