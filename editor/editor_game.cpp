// The editor in the game: made with every track loaded while "--editor" is
// on, fed the loop's events and ticks in the editor view, and asked by the
// quit page whether the track has changed since its last save.
#include "editor/editor_game.h"

#include "core/app.h"
#include "editor/editor.h"
#include "race/race.h"
#include "render/terrain.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
AxisHandle *pointer[2];

// A wheel whose centre lies under the ground is too deep for the contact
// tests, which look for the surface near the wheel.
bool buried(const Bike *b)
{
    for (int part : {body_front_wheel, body_rear_wheel, body_frame}) {
        Vec3 p = body_position(b->bodies[part]);
        if (p.y < terrain_height(terrain, (float)p.x, (float)p.z))
            return true;
    }
    return false;
}

} // namespace

// Leaving the editor: the ground's detail is rebuilt and every bike lifted
// until it no longer touches the edited ground, then set down an eighth of a
// foot, so nobody starts inside a new hill.
void settle_bikes()
{
    if (terrain.render)
        rebuild_node_errors(terrain);
    for (RaceSlot &s : race.slots) {
        Bike *b = s.bike;
        if (!b)
            continue;
        move_bike(b, 0, 0.125f, 0);
        for (int lifts = 0; (buried(b) || collision_pass(b, terrain)) && lifts < 4000; lifts++) { // 1000 ft at most
            dJointGroupEmpty(physics.contacts);
            move_bike(b, 0, 0.25f, 0);
        }
        dJointGroupEmpty(physics.contacts);
        move_bike(b, 0, -0.125f, 0);
    }
}

namespace
{
void read_pointer()
{
    if (pointer[0] && pointer[1])
        editor_set_mouse((float)read_axis(pointer[0]), (float)read_axis(pointer[1]));
    if (app.draw_width > 0 && app.draw_height > 0)
        editor_set_window(app.draw_width, app.draw_height);
}
} // namespace

void install_editor(Window *window)
{
    if (window) {
        EditorKeys &k = editor.keys;
        k.up = key_id(window, "up");
        k.down = key_id(window, "down");
        k.left = key_id(window, "left");
        k.right = key_id(window, "right");
        k.enter = key_id(window, "enter");
        k.keypad_enter = key_id(window, "keypad enter");
        k.del = key_id(window, "delete");
        int l = key_id(window, "cursor-left"), r = key_id(window, "cursor-right");
        k.mouse_left = l >= 0 ? l : event_mouse_left;
        k.mouse_right = r >= 0 ? r : event_mouse_left + 2;
        pointer[0] = open_axis(window, "cursor-x");
        pointer[1] = open_axis(window, "cursor-y");
    }
}

bool editor_event(const InputEvent &e)
{
    read_pointer();
    return editor_key(e.id, e.pressed != 0);
}

void editor_loop_step()
{
    read_pointer();
    editor_tick();
}

bool editor_track_modified()
{
    return editor.active && (terrain.change_flags & terrain_changed_since_save);
}

void close_editor_input()
{
    for (AxisHandle *&a : pointer) {
        if (a)
            close_axis(a);
        a = nullptr;
    }
}
