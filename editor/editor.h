// The track editor: a top-down map of the loaded track with a panel of tools,
// in which the ground is reshaped with brushes and gradients, the surfaces are
// painted, gates and scenery are moved, height changes are undone and every
// track file is saved. One editor exists per loaded track while the game runs
// with "--editor"; editor_init makes it after the load, editor_release frees it.
//
// Everything here but editor_draw works without a window, so the tests drive
// the editor through the loop's events and ticks on a small track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Terrain;
struct DataStream;

inline constexpr int editor_tool_count = 16;
inline constexpr int editor_undo_slots = 8;
inline constexpr int widget_pressed_bit = 65536;

enum EditorTool {
    tool_raise,
    tool_lower,
    tool_smooth,
    tool_smudge,
    tool_snap,
    tool_gradient_linear_paint,
    tool_gradient_linear_add,
    tool_gradient_radial_paint,
    tool_gradient_radial_add,
    tool_gradient_placement,
    tool_gradient_edit,
    tool_timing_gate,
    tool_billboards,
    tool_statues,
    tool_tilemap,
    tool_decals,
};

// Widget indices after the 16 tool buttons.
enum EditorWidget {
    w_submode = 16,
    w_save,
    w_zoom,
    w_strength,
    w_focus,
    w_radius,
    w_bb_spacing,
    w_bb_height,
    w_new_gradient,
    w_copy_gradient,
    w_segment_type,
    w_granularity,
    w_set_from_terrain,
    w_flatten,
    w_set_switch,
    w_clear_switch,
    w_tile,
    w_show_collidable,
    w_snap_to_gradient,
    w_decal_spacing,
    w_orientation,
    w_hide_different,
    w_level,
    editor_widget_count
};

enum SubMode { submode_assign, submode_raise_only, submode_lower_only };

enum EditorWidgetKind { widget_tool, widget_button, widget_list, widget_slider };

struct EditorWidgetDef {
    const char *label;
    EditorWidgetKind kind;
    float value, step, min, max; // sliders; lists keep the choice in value
    std::vector<const char *> choices;
    int shown_with; // tool index, or -1 always
};

struct ProfilePoint {
    float position, height;
    uint8_t curve; // 1: the segment to the next point is a curve
};

struct Gradient {
    float x0, z0, x1, z1;
    std::vector<ProfilePoint> points;
};

struct UndoSlot {
    std::vector<float> heights;
    std::vector<uint8_t> shading;
};

// Key ids the editor reacts to beside characters; filled from the window's
// names by the game, by hand in the tests.
struct EditorKeys {
    int up = -1, down = -1, left = -1, right = -1;
    int enter = -1, keypad_enter = -1, del = -1;
    int mouse_left = event_mouse_left, mouse_right = event_mouse_left + 2;
};

struct Editor {
    bool active = false;
    Terrain *terrain = nullptr;
    std::string dir; // file prefix: "@tracks/name" in the game, any path in the tests
    EditorKeys keys;

    float centre_x = 0, centre_z = 0;
    int width = 640, height = 480; // the window, pixels
    float mouse_px = 0, mouse_py = 0;
    bool mouse_moved = true;

    int tool = 0;
    int hover = -1; // widget under the mouse
    int left = 0;   // 0 up, 1 on the map, or widget | widget_pressed_bit
    bool right = false;
    float pan_px = 0, pan_py = 0;
    bool anchor_set = false;
    float anchor_x = -1, anchor_z = -1;
    float smudge_x = 0, smudge_z = 0;
    int held_ticks = 0;
    int drag = 0;
    int gate = -1, statue = -1, decal = -1, billboard = -1, last_stamped = -1;
    std::vector<int> decal_group; // decals that move, turn and stamp with the selected one

    std::vector<float> reference;
    bool modified = false;
    bool lod_dirty = false; // the renderer's level-of-detail errors want rebuilding
    UndoSlot ring[editor_undo_slots];
    int write = 0, count = 0;

    std::vector<Gradient> gradients;
    int gradient = -1;
    int point = -1;

    EditorWidgetDef widgets[editor_widget_count];
    std::string message = "OK";
    std::string typed; // list search text
};

extern Editor editor;

// ---- Life ----

// After a track has loaded: dir is the file prefix of its directory.
void editor_init(Terrain &t, const std::string &dir);
void editor_release();

// ---- The loop's calls ----

// Every key, character and button event in the editor view; true when used.
bool editor_key(int key, bool pressed);
void editor_tick();
// The pointer in window pixels and the window's size.
void editor_set_mouse(float px, float py);
void editor_set_window(int width, int height);

// ---- Map geometry ----

float view_height(); // V, feet shown by the window's height
float pick_radius();
void screen_to_world(float px, float py, float *x, float *z);
void world_to_screen(float x, float z, float *px, float *py);
float brush_radius();       // R, feet
float brush_inner_radius(); // R_i
float brush_strength();     // s
float widget_value(int w);
void set_widget_value(int w, float v);
int widget_at(float px, float py);
bool widget_shown(int w);
// The panel's rows: widget w is drawn in row widget_row(w), -1 when hidden.
int widget_row(int w);
inline constexpr int panel_width = 220;
inline constexpr int panel_row_height = 16;

// ---- Tools and undo ----

void choose_tool(int tool);
void take_snapshot();
void undo();
// One brush application from the stroke anchor (or P) to P; tools 0-3, 5-8.
void apply_brush(float px, float pz);
void apply_snap(float px, float pz);
void mark_changed_block(int c0, int r0, int c1, int r1);
void editor_changed(); // change flags 7 for objects

// ---- Gradients ----

float profile(float x);
float profile_of(const Gradient &g, float x);
float profile_slope(const Gradient &g, int i);
void new_gradient();
void copy_gradient();
void flatten_gradient();
void set_from_terrain();
void gradient_press(float x, float z);
void gradient_drag(float x, float z);
void gradient_release();
void profile_press(float x, float z);
void profile_drag(float x, float z);
float gradient_length(const Gradient &g);
// Height of the reference surface at (x, z), as the ground's triangles give it.
float reference_height(float x, float z);
bool read_edinfo(const std::string &path);
void read_edinfo_stream(DataStream *in);
bool write_edinfo(const std::string &path);
std::string edinfo_text();

// ---- Track objects ----

void gate_press(float x, float z);
void gate_drag(float x, float z);
void set_switch_point(bool on);
std::string switch_point_text();
void billboard_press(float x, float z);
void billboard_drag(float x, float z);
void billboard_delete(float x, float z);
void billboard_height_changed();
void statue_press(float x, float z);
void statue_drag(float x, float z);
void statue_copy(float x, float z);
void statue_delete(float x, float z);
void statue_interpolate();
void statue_snap_to_gradient();
void paint_tiles(float px, float pz);
void decal_press(float x, float z);
void decal_drag(float x, float z);
// The decal tool's keys (d m M X x Delete { }); true when used.
bool decal_key(int c, float x, float z);
// The selected decal's picture, or "[none]".
std::string decal_text();
// The four corner surfaces of a surface, from its transition code: (-x,-z), (+x,-z), (-x,+z), (+x,+z).
bool surface_corners(int surface, int corners[4]);
bool export_pov(const std::string &path);
std::string pov_identifier(const char *file_name);

// ---- Saving ----

// Writes every track file through temporary files renamed into place; false
// with a message, leaving the editor's changes, when any cannot be written.
bool save_track();
