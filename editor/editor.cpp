// The editor's state, its panel of widgets, the map geometry, the snapshot and
// undo ring, the key handler and the tick step.
#include "editor/editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "track/terrain.h"

// Runs a top-down map editor whose whole state is one global object, changed by input events and
// ticks. editor_init has to come first, because it binds the terrain and sizes the undo ring.
// editor_key hands a press to the panel widget under the pointer or, off the panel, to the current
// tool, and records which of them holds the button; editor_tick then repeats the held action and
// pans the view. Terrain change flags reach editor.modified in the tick, and take_snapshot stores
// an undo slot only while that is set.
Editor editor;

namespace
{
// Fills the panel table by enum index, so the order of the lines below is free but the column
// order is fixed: label, kind, value, step, min, max, choices, shown_with. For a list, max must be
// the last choice's index (four levels, max 3), because a click wraps at max.
void set_defaults()
{
    // The order must match EditorTool: entry i becomes widget i, and pressing that widget passes
    // its own index to choose_tool.
    static const char *const tool_labels[editor_tool_count] = {"Raise",
                                                               "Lower",
                                                               "Smooth",
                                                               "Smudge",
                                                               "Snap",
                                                               "Gradient Linear Paint",
                                                               "Gradient Linear Add",
                                                               "Gradient Radial Paint",
                                                               "Gradient Radial Add",
                                                               "Gradient Placement",
                                                               "Gradient Edit",
                                                               "Timing Gate",
                                                               "Billboards",
                                                               "Statues",
                                                               "Tilemap Edit",
                                                               "Decals"};
    EditorWidgetDef *w = editor.widgets;
    for (int i = 0; i < editor_tool_count; i++)
        w[i] = {tool_labels[i], widget_tool, 0, 0, 0, 0, {}, -1};
    w[w_submode] = {"SubMode", widget_list, 0, 1, 0, 2, {"Assign", "Raise Only", "Lower Only"}, -1};
    w[w_save] = {"Save", widget_button, 0, 0, 0, 0, {}, -1};
    // Zoom and strength hold base-2 exponents, so one unit doubles or halves the result;
    // view_height and brush_strength apply the power.
    w[w_zoom] = {"Zoom", widget_slider, 1, 0.125f, -3, 8, {}, -1};
    w[w_strength] = {"Strength", widget_slider, 3, 0.25f, -5, 5, {}, -1};
    w[w_focus] = {"Focus", widget_slider, 0.5f, 0.03125f, 0, 1, {}, -1};
    w[w_radius] = {"Radius", widget_slider, 64, 1, 1, 128, {}, -1};
    w[w_bb_spacing] = {"Spacing", widget_slider, 1, 0.25f, 0.25f, 1000, {}, tool_billboards};
    w[w_bb_height] = {"Height", widget_slider, 0, 0.25f, -50, 50, {}, tool_billboards};
    w[w_new_gradient] = {"New Gradient", widget_button, 0, 0, 0, 0, {}, tool_gradient_placement};
    w[w_copy_gradient] = {"Copy Gradient", widget_button, 0, 0, 0, 0, {}, tool_gradient_placement};
    w[w_segment_type] = {"Segment Type", widget_list, 0, 1, 0, 1, {"Line", "Curve"}, tool_gradient_edit};
    w[w_granularity] = {"Granularity", widget_slider, 0, 0.0625f, 0, 1, {}, tool_gradient_edit};
    w[w_set_from_terrain] = {"Set From Terrain", widget_button, 0, 0, 0, 0, {}, tool_gradient_edit};
    w[w_flatten] = {"Flatten", widget_button, 0, 0, 0, 0, {}, tool_gradient_edit};
    w[w_set_switch] = {"Set AI Switch Point", widget_button, 0, 0, 0, 0, {}, tool_timing_gate};
    w[w_clear_switch] = {"Clear AI Switch Point", widget_button, 0, 0, 0, 0, {}, tool_timing_gate};
    // The 255 is provisional; editor_init lowers it to the last plain surface of the loaded track.
    w[w_tile] = {"Tile", widget_slider, 0, 1, 0, 255, {}, tool_tilemap};
    w[w_show_collidable] = {"Show Collidable", widget_list, 0, 1, 0, 1, {"No", "Yes"}, tool_statues};
    w[w_snap_to_gradient] = {"Snap to Gradient", widget_button, 0, 0, 0, 0, {}, tool_statues};
    w[w_decal_spacing] = {"Spacing", widget_slider, 0.75f, 0.0625f, 0.25f, 4, {}, tool_decals};
    w[w_orientation] = {"Orientation", widget_list, 2, 1, 0, 4, {"Copy", "Random", "Flow", "Flow2", "Uphill"},
                        tool_decals};
    w[w_hide_different] = {"Hide different", widget_list, 0, 1, 0, 1, {"No", "Yes"}, tool_decals};
    w[w_level] = {"Level", widget_list, 2, 1, 0, 3, {"Top", "Under Current", "Over Current", "Bottom"}, tool_decals};
}

// Surfaces whose transition code names themselves on both sides, leading the table.
int plain_surface_count(const Terrain &t)
{
    // Bits 16-23 and 8-15 of the code must both hold the surface's own index: surface 2 passes
    // with 0x020200 and fails with 0x020100. The count ends at the first failure, so a plain
    // surface further down the table is not included. One byte cannot match an index above 255,
    // which caps the result at 256.
    int k = 0;
    while (k < t.surface_count) {
        int code = t.surfaces[k].transition;
        if (code < 0 || ((code >> 16) & 255) != k || ((code >> 8) & 255) != k)
            break;
        k++;
    }
    return k;
}

// Relies on the enum order: tools 0-3 and 5-8 pass, while snap (4) is left out because it has its
// own apply_snap and a shorter interval in run_drag_step.
bool brush_tool(int tool)
{
    return tool <= tool_smudge || (tool >= tool_gradient_linear_paint && tool <= tool_gradient_radial_add);
}

// Also the guard for the ctype calls such as isalnum and tolower, whose argument must fit an
// unsigned char; larger key ids must not reach them.
bool is_character(int key)
{
    return key >= 0 && key < 256;
}

void show_pressed(int key)
{
    char text[64];
    if (isalnum(key) || ispunct(key) || key == ' ')
        snprintf(text, sizeof text, "Pressed 0x%02x ('%c')", key, key);
    else
        snprintf(text, sizeof text, "Pressed 0x%02x", key);
    editor.message = text;
}

void press_button(int w)
{
    switch (w) {
    case w_save:
        save_track();
        break;
    case w_new_gradient:
        new_gradient();
        break;
    case w_copy_gradient:
        copy_gradient();
        break;
    case w_set_from_terrain:
        set_from_terrain();
        break;
    case w_flatten:
        flatten_gradient();
        break;
    case w_set_switch:
        set_switch_point(true);
        break;
    case w_clear_switch:
        set_switch_point(false);
        break;
    case w_snap_to_gradient:
        statue_snap_to_gradient();
        break;
    default:
        break;
    }
}

// A widget's value changed through the panel.
void widget_changed(int w)
{
    // The segment type belongs to the selected profile point, so the list's 0 or 1 is written
    // there and the track marked as changed. Without a selected gradient and point, the list
    // merely keeps its value.
    if (w == w_segment_type && editor.gradient >= 0 && editor.point >= 0) {
        Gradient &g = editor.gradients[editor.gradient];
        if (editor.point < (int)g.points.size()) {
            g.points[editor.point].curve = (uint8_t)widget_value(w_segment_type);
            editor_changed();
        }
    }
    if (w == w_bb_height)
        billboard_height_changed();
}

// Moves one step and stops at the ends, since set_widget_value clamps; a click on a list wraps
// instead. Tools and buttons have no value to step and are ignored.
void step_widget(int w, int direction)
{
    EditorWidgetDef &d = editor.widgets[w];
    if (d.kind != widget_slider && d.kind != widget_list)
        return;
    set_widget_value(w, d.value + direction * d.step);
    widget_changed(w);
}

// A slider under the pointer takes the value at its position.
void slider_follow(int w)
{
    EditorWidgetDef &d = editor.widgets[w];
    if (d.kind != widget_slider)
        return;
    // The track is the panel width less 4 pixels on either side, 212 in all. Steps are counted
    // from min, not from zero: for Radius (1 to 128, step 1) a pointer at 110 gives f = 0.5 and v
    // = 64.5, which is 63.5 steps, rounded to 64, so 65.
    float f = std::clamp((editor.mouse_px - 4) / (panel_width - 8), 0.0f, 1.0f);
    float v = d.min + f * (d.max - d.min);
    v = d.min + std::round((v - d.min) / d.step) * d.step;
    // This runs again each tick while the button is held, so an unchanged value must not trigger
    // widget_changed.
    if (v != d.value) {
        set_widget_value(w, v);
        widget_changed(w);
    }
}

void widget_press(int w)
{
    EditorWidgetDef &d = editor.widgets[w];
    if (d.kind == widget_tool)
        choose_tool(w);
    else if (d.kind == widget_button)
        press_button(w);
    else if (d.kind == widget_list) {
        set_widget_value(w, d.value >= d.max ? d.min : d.value + 1); // a click cycles
        widget_changed(w);
    } else
        slider_follow(w);
}

// Lists search their entries by the text typed so far.
void widget_typed(int w, int c)
{
    EditorWidgetDef &d = editor.widgets[w];
    if (d.kind != widget_list)
        return;
    // The search text grows with each match and the first entry starting with it wins. In
    // Orientation, "f" picks Flow and "flow2" picks Flow2. A character that breaks the match is
    // dropped along with the text, so after "f" a "u" selects nothing and a second "u" finds
    // Uphill.
    editor.typed.push_back((char)tolower(c));
    for (int i = 0; i < (int)d.choices.size(); i++) {
        std::string choice = d.choices[i];
        for (char &ch : choice)
            ch = (char)tolower(ch);
        if (choice.compare(0, editor.typed.size(), editor.typed) == 0) {
            set_widget_value(w, (float)i);
            widget_changed(w);
            return;
        }
    }
    editor.typed.clear();
}

// Returning false lets editor_key treat the key as a map command, so 's' over a slider still
// saves, while over a list it is search text. Arrows over a tool or button likewise pan the map.
bool widget_key(int w, int key)
{
    const EditorKeys &k = editor.keys;
    EditorWidgetKind kind = editor.widgets[w].kind;
    bool valued = kind == widget_slider || kind == widget_list;
    if (valued && (key == k.left || key == k.right)) {
        step_widget(w, key == k.right ? +1 : -1);
        return true;
    }
    // Tested before the list search, so a space acts as a press and never becomes part of the
    // search text.
    if (key == k.enter || key == k.keypad_enter || key == ' ' || key == 13) {
        widget_press(w);
        return true;
    }
    if (kind == widget_list && is_character(key) && isprint(key)) {
        widget_typed(w, key);
        return true;
    }
    return false;
}

void map_press()
{
    float x, z;
    screen_to_world(editor.mouse_px, editor.mouse_py, &x, &z);
    editor.left = 1;
    // Starting at zero makes the first tick of the hold apply the brush at once, because
    // run_drag_step tests the count modulo its interval.
    editor.held_ticks = 0;
    editor.drag = 0;
    int t = editor.tool;
    // Stores pending changes before the stroke starts, so that undoing the stroke does not take
    // them along. Nothing is stored when editor.modified is unset.
    if (t <= tool_snap)
        take_snapshot();
    // The smudge stroke begins where the button went down.
    if (t == tool_smudge) {
        editor.smudge_x = x;
        editor.smudge_z = z;
    }
    switch (t) {
    case tool_gradient_placement:
        gradient_press(x, z);
        break;
    case tool_gradient_edit:
        profile_press(x, z);
        break;
    case tool_timing_gate:
        gate_press(x, z);
        break;
    case tool_billboards:
        billboard_press(x, z);
        break;
    case tool_statues:
        statue_press(x, z);
        break;
    case tool_decals:
        decal_press(x, z);
        break;
    default:
        break;
    }
}

// Ends whatever the left button was doing. A release after a panel press only clears the button
// state; the anchor and the drag belong to presses on the map.
void left_release()
{
    bool on_map = editor.left == 1;
    editor.left = 0;
    if (!on_map)
        return;
    // Has to run before drag is cleared below, so that gradient_release can still see the drag
    // state.
    if (editor.tool == tool_gradient_placement)
        gradient_release();
    editor.drag = 0;
    // An anchor lasts for one stroke: it goes with the release and must be set again for the next.
    editor.anchor_set = false;
    editor.anchor_x = editor.anchor_z = -1;
    if (editor.tool <= tool_snap)
        take_snapshot();
}

// Sets the anchor at the pointer or, if one is set, removes it. Tools outside this list ignore the
// key.
void toggle_anchor()
{
    int t = editor.tool;
    if (!(brush_tool(t) || t == tool_gradient_placement || t == tool_gradient_edit || t == tool_tilemap))
        return;
    if (editor.anchor_set) {
        editor.anchor_set = false;
        editor.anchor_x = editor.anchor_z = -1;
    } else {
        screen_to_world(editor.mouse_px, editor.mouse_py, &editor.anchor_x, &editor.anchor_z);
        editor.anchor_set = true;
    }
}

void tool_key(int c, float x, float z)
{
    int t = editor.tool;
    // 127 is also what editor_key substitutes for the window's delete key, so both ways of
    // deleting meet here.
    bool del = c == 127 || c == 'x';
    if (t == tool_billboards && del)
        billboard_delete(x, z);
    if (t == tool_statues) {
        if (c == 'd')
            statue_copy(x, z);
        if (del)
            statue_delete(x, z);
        if (c == 'i')
            statue_interpolate();
    }
    if (t == tool_decals)
        decal_key(c, x, z);
}

// Keys handled here mean the same under every tool; the rest fall through to tool_key. A tool
// therefore cannot use a digit from 1 to 9 or a letter such as 's' or 'u' without changing this
// switch.
void character_key(int c)
{
    float x, z;
    screen_to_world(editor.mouse_px, editor.mouse_py, &x, &z);
    if (c >= '1' && c <= '9') {
        // The digits are not tool numbers: '1' gives smooth (2), '2' gives snap (4), and from '3'
        // to '9' they run on from 5 to 11.
        static const int by_digit[9] = {tool_smooth,
                                        tool_snap,
                                        tool_gradient_linear_paint,
                                        tool_gradient_linear_add,
                                        tool_gradient_radial_paint,
                                        tool_gradient_radial_add,
                                        tool_gradient_placement,
                                        tool_gradient_edit,
                                        tool_timing_gate};
        choose_tool(by_digit[c - '1']);
        return;
    }
    switch (c) {
    case '-':
        // Half a unit of zoom changes the visible height by a factor of about 1.41, so two presses
        // double or halve it.
        set_widget_value(w_zoom, std::max(widget_value(w_zoom) - 0.5f, editor.widgets[w_zoom].min));
        break;
    case '=':
        set_widget_value(w_zoom, std::min(widget_value(w_zoom) + 0.5f, editor.widgets[w_zoom].max));
        break;
    case '[':
        set_widget_value(w_strength, widget_value(w_strength) - editor.widgets[w_strength].step);
        break;
    case ']':
        set_widget_value(w_strength, widget_value(w_strength) + editor.widgets[w_strength].step);
        break;
    case 8:
        undo();
        break;
    case 'u':
        take_snapshot();
        break;
    case 'f':
        flatten_gradient();
        break;
    case 'l':
        toggle_anchor();
        break;
    case 's':
        save_track();
        break;
    case 'p':
        if (export_pov(editor.dir + "/track.pov")) {
            editor.message = "Pov!";
        } else {
            show_message("POV-Ray scene not written: '%s/track.pov' cannot be written", editor.dir.c_str());
            editor.message = "Pov failed!";
        }
        break;
    default:
        tool_key(c, x, z);
        break;
    }
}

// Called once per tick while the button is held on the map. Brushes and tile painting act at ticks
// 0, 32, 64 and so on, and snap every 16, so the pace follows the tick rate and not the pointer.
// The object and gradient tools get every tick and thus follow the pointer closely.
void run_drag_step()
{
    float x, z;
    screen_to_world(editor.mouse_px, editor.mouse_py, &x, &z);
    int t = editor.tool;
    int n = editor.held_ticks;
    if (brush_tool(t)) {
        if (n % 32 == 0)
            apply_brush(x, z);
    } else if (t == tool_snap) {
        if (n % 16 == 0)
            apply_snap(x, z);
    } else if (t == tool_tilemap) {
        if (n % 32 == 0)
            paint_tiles(x, z);
    } else if (t == tool_gradient_placement) {
        gradient_drag(x, z);
    } else if (t == tool_gradient_edit) {
        profile_drag(x, z);
    } else if (t == tool_timing_gate) {
        gate_drag(x, z);
    } else if (t == tool_billboards) {
        billboard_drag(x, z);
    } else if (t == tool_statues) {
        statue_drag(x, z);
    } else if (t == tool_decals) {
        decal_drag(x, z);
    }
    editor.held_ticks++;
}
} // namespace

// ---- Life ----

void editor_init(Terrain &t, const std::string &dir)
{
    // Starting from a wiped state lets the same call serve a later track; key ids and window size
    // survive the wipe.
    editor_release();
    set_defaults();
    editor.active = true;
    // The terrain is borrowed, not owned: it must stay alive until editor_release or the next
    // editor_init.
    editor.terrain = &t;
    editor.dir = dir;
    editor.centre_x = editor.centre_z = t.world_size / 2;
    editor.tool = 0;
    editor.drag = 0;
    editor.anchor_set = false;
    editor.anchor_x = editor.anchor_z = -1;
    editor.count = 0;
    editor.write = 0;
    size_t n = (size_t)t.side * t.side;
    // take_snapshot copies into these buffers without resizing them, so they need their full size
    // first: one height and three shading bytes per vertex.
    for (UndoSlot &s : editor.ring) {
        s.heights.assign(n, 0);
        s.shading.assign(n * 3, 0);
    }
    editor.reference.assign(t.heights, t.heights + n);
    t.change_flags &= ~terrain_changed_since_snapshot;
    editor.modified = true; // the first snapshot is always taken
    take_snapshot();
    // Must follow set_defaults, which writes 255. Five plain surfaces give a slider of 0 to 4;
    // none leaves it fixed at 0.
    editor.widgets[w_tile].max = (float)std::max(plain_surface_count(t) - 1, 0);
    read_edinfo(dir + "/edinfo");
    editor.point = -1;
    editor.message = "OK";
    // Cleared last, so that flags raised during the setup above do not mark a freshly loaded track
    // as changed.
    t.change_flags = 0;
}

// Assigning a fresh Editor frees the ring, gradients and texts in one go. Key ids and window size
// are carried over because they describe the window, not the track.
void editor_release()
{
    EditorKeys keys = editor.keys;
    int w = editor.width, h = editor.height;
    editor = Editor{};
    editor.keys = keys;
    editor.width = w;
    editor.height = h;
}

// ---- Geometry ----

float view_height()
{
    // For a world of 1024, zoom 1 shows 512, zoom 3 shows 128 and zoom -3 shows 8192. The 1
    // without a terrain keeps the result usable as a divisor.
    return editor.terrain ? editor.terrain->world_size / std::exp2(widget_value(w_zoom)) : 1;
}

// Half a percent of the visible height, but at least half a foot: a view of 512 gives 2.56, and
// below 100 the result stays at 0.5.
float pick_radius()
{
    return std::max(view_height() * 0.01f, 1.0f) * 0.5f;
}

// Both axes are scaled by the window height, which keeps the map undistorted at any window shape;
// the width only sets the centre. With 640 by 480 and a view of 512, pixel (320, 0) lies 256 above
// the centre, at smaller z. A height of zero counts as 1 to avoid dividing by it.
void screen_to_world(float px, float py, float *x, float *z)
{
    float v = view_height(), w = (float)editor.width, h = (float)std::max(editor.height, 1);
    *x = (px - w / 2) / h * v + editor.centre_x;
    *z = (py - h / 2) / h * v + editor.centre_z;
}

// The exact inverse of screen_to_world; a change to one must be made in the other, or drawing and
// picking drift apart.
void world_to_screen(float x, float z, float *px, float *py)
{
    float v = view_height(), w = (float)editor.width, h = (float)std::max(editor.height, 1);
    *px = (x - editor.centre_x) / v * h + w / 2;
    *py = (z - editor.centre_z) / v * h + h / 2;
}

// The slider is in pixels, so the brush keeps its size on screen while its size on the ground
// follows the zoom: 64 pixels of 480 in a view of 512 cover about 68 feet.
float brush_radius()
{
    return widget_value(w_radius) * view_height() / (float)std::max(editor.height, 1);
}

float brush_inner_radius()
{
    return brush_radius() * widget_value(w_focus);
}

// The default setting of 3 gives 8, and the range -5 to 5 gives 1/32 to 32.
float brush_strength()
{
    return std::exp2(widget_value(w_strength));
}

float widget_value(int w)
{
    return editor.widgets[w].value;
}

// Clamping here lets callers pass values beyond the ends, as the strength keys do. It does not
// call widget_changed; code acting for the panel does that itself.
void set_widget_value(int w, float v)
{
    EditorWidgetDef &d = editor.widgets[w];
    d.value = std::clamp(v, d.min, d.max);
}

bool widget_shown(int w)
{
    int with = editor.widgets[w].shown_with;
    return with < 0 || with == editor.tool;
}

// Counts the shown widgets before w, so hidden ones leave no gap. With the tilemap tool, 22
// widgets are always shown ahead of Tile, which puts it in row 22, at pixels 352 to 367.
int widget_row(int w)
{
    if (!widget_shown(w))
        return -1;
    int row = 0;
    for (int i = 0; i < w; i++)
        if (widget_shown(i))
            row++;
    return row;
}

// A result of -1 means the map, including the part of the panel strip below its last row. Negative
// py is refused first because the cast truncates toward zero and would put -5 in row 0. Hidden
// widgets have row -1 and so never match.
int widget_at(float px, float py)
{
    if (px < 0 || px >= panel_width || py < 0)
        return -1;
    int row = (int)(py / panel_row_height);
    for (int w = 0; w < editor_widget_count; w++)
        if (widget_row(w) == row)
            return w;
    return -1;
}

void editor_set_mouse(float px, float py)
{
    // The flag is only raised here and stays up until the next tick, which then looks up the hover
    // widget once however many moves came in.
    if (px != editor.mouse_px || py != editor.mouse_py)
        editor.mouse_moved = true;
    editor.mouse_px = px;
    editor.mouse_py = py;
}

void editor_set_window(int width, int height)
{
    editor.width = width;
    editor.height = height;
}

// ---- Snapshot and undo ----

void choose_tool(int tool)
{
    if (tool == editor.tool)
        return;
    // Taken before the switch, so changes made with the old tool get their own undo step.
    take_snapshot();
    editor.tool = tool;
    editor.drag = 0;
}

// Copies the ground into the reference surface and the next ring slot. Afterwards the newest state
// is in the slot before write, which undo depends on. When the ring is full the oldest state is
// overwritten.
void take_snapshot()
{
    if (!editor.modified || !editor.terrain)
        return;
    Terrain &t = *editor.terrain;
    editor.modified = false;
    size_t n = (size_t)t.side * t.side;
    std::copy(t.heights, t.heights + n, editor.reference.begin());
    t.change_flags &= ~terrain_changed_since_snapshot;
    UndoSlot &s = editor.ring[editor.write];
    std::copy(t.heights, t.heights + n, s.heights.begin());
    // Shading is brought up to date before it is copied, so that a slot's heights and shading
    // belong together.
    reshade_changed(t);
    std::copy(t.shading, t.shading + n * 3, s.shading.begin());
    editor.write = (editor.write + 1) % editor_undo_slots;
    editor.count = std::min(editor.count + 1, editor_undo_slots);
}

// Goes back one stored state. With states in slots 0, 1 and 2, write is 3 and count 3; undo makes
// them 2 and 2 and restores slot 1, and the next snapshot replaces slot 2. Eight slots allow at
// most seven steps back. Slots hold heights and shading, so objects and gradients are not
// restored.
void undo()
{
    // Stores pending changes first, making the current ground the newest slot; the step back then
    // lands on the state before them.
    take_snapshot();
    if (editor.count < 2) {
        editor.message = "No more undo levels!";
        return;
    }
    Terrain &t = *editor.terrain;
    editor.count--;
    // Adding 7 modulo 8 steps back one slot without going negative; the 7 must change along with
    // editor_undo_slots.
    editor.write = (editor.write + 7) % editor_undo_slots;
    const UndoSlot &s = editor.ring[(editor.write + 7) % editor_undo_slots];
    size_t n = (size_t)t.side * t.side;
    std::copy(s.heights.begin(), s.heights.end(), editor.reference.begin());
    std::copy(s.heights.begin(), s.heights.end(), t.heights);
    std::copy(s.shading.begin(), s.shading.end(), t.shading);
    std::fill(t.vertex_changed, t.vertex_changed + bit_words((int)n), 0u);
    // The normals follow from the heights: every cached one is recomputed,
    // and the renderer's normal bytes with them.
    std::fill(t.stale_normals, t.stale_normals + bit_words(triangle_count(t)), ~0u);
    // The renderer's bits may be absent, in which case there is nothing to mark.
    if (t.normal_changed)
        std::fill(t.normal_changed, t.normal_changed + bit_words((int)n), ~0u);
    t.min_height = *std::min_element(t.heights, t.heights + n);
    t.max_height = *std::max_element(t.heights, t.heights + n);
    t.edit_counter++;
    mark_changed_block(0, 0, t.side - 1, t.side - 1);
    editor.message = "Undo!";
}

void editor_changed()
{
    if (editor.terrain)
        editor.terrain->change_flags =
            terrain_changed_since_load | terrain_changed_since_save | terrain_changed_since_snapshot;
}

// ---- Events and ticks ----

bool editor_key(int key, bool pressed)
{
    // True means the event was used here and should go no further. The order of the tests matters:
    // mouse buttons, then the widget under the pointer, then characters, then arrows.
    if (!editor.active)
        return false;
    const EditorKeys &k = editor.keys;
    if (key == '\t')
        return false;
    if (key == k.mouse_left) {
        if (!pressed) {
            left_release();
            return true;
        }
        int w = widget_at(editor.mouse_px, editor.mouse_py);
        if (w >= 0) {
            // The added bit keeps widget 0 apart from "button up" (0) and widget 1 apart from "on
            // the map" (1).
            editor.left = w | widget_pressed_bit;
            widget_press(w);
        } else {
            map_press();
        }
        return true;
    }
    if (key == k.mouse_right) {
        editor.right = pressed;
        editor.pan_px = editor.mouse_px;
        editor.pan_py = editor.mouse_py;
        return true;
    }
    // Other releases have no effect but still count as used.
    if (!pressed)
        return true;
    int w = widget_at(editor.mouse_px, editor.mouse_py);
    if (w >= 0 && widget_key(w, key))
        return true;
    if (key == k.del)
        key = 127;
    if (is_character(key)) {
        show_pressed(key);
        character_key(key);
        return true;
    }
    float v = view_height() / 4;
    if (key == k.up)
        editor.centre_z -= v;
    else if (key == k.down)
        editor.centre_z += v;
    else if (key == k.left)
        editor.centre_x -= v;
    else if (key == k.right)
        editor.centre_x += v;
    else
        // The other keyboard keys arrive again as characters; as keys they
        // would pause the race or seek a demo behind the editor.
        return key >= event_key_base && key < event_mouse_left;
    return true;
}

// An active editor has a terrain, since editor_init sets both, so the pointer is not tested here.
void editor_tick()
{
    if (!editor.active)
        return;
    Terrain &t = *editor.terrain;
    // Passes the terrain's flag on to editor.modified, without which take_snapshot returns early.
    // Testing modified as well keeps the message from being set again every tick.
    if ((t.change_flags & terrain_changed_since_snapshot) && !editor.modified) {
        editor.modified = true;
        editor.message = "Update needed!";
    }
    if (editor.mouse_moved) {
        editor.hover = widget_at(editor.mouse_px, editor.mouse_py);
        editor.mouse_moved = false;
    }
    if (editor.right) {
        // Feet per pixel. The centre moves against the pointer, so the ground seems to stick to
        // it; storing the new position afterwards counts each movement once.
        float scale = view_height() / (float)std::max(editor.height, 1);
        editor.centre_x += (editor.pan_px - editor.mouse_px) * scale;
        editor.centre_z += (editor.pan_py - editor.mouse_py) * scale;
        editor.pan_px = editor.mouse_px;
        editor.pan_py = editor.mouse_py;
    }
    if (editor.left == 1)
        run_drag_step();
    else if (editor.left & widget_pressed_bit) {
        int w = editor.left & ~widget_pressed_bit;
        // A held slider follows only while the pointer stays in its own row, so sliding onto a
        // neighbour changes neither. For other kinds slider_follow does nothing.
        if (widget_at(editor.mouse_px, editor.mouse_py) == w)
            slider_follow(w);
    }
}
