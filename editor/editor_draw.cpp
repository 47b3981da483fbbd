// The editor view: the ground seen from straight above in an orthographic
// projection, the marks of the current tool over it, and the panel of tools
// with its status lines on the left.
#include "editor/editor_draw.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "formats/shape.h"
#include "render/scenery.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/text.h"
#include "track/billboard.h"
#include "track/gates.h"
#include "track/lighting.h"
#include "track/statue.h"
#include "track/terrain.h"

namespace
{
// Draws one frame of the editor from the shared editor state and the track's terrain, statues,
// decals, billboards and gates. editor_draw() stores the window size, sets a top-down projection,
// draws the ground, then the statue models, then coloured line marks, and last the text panel as
// an overlay. That order decides what covers what, because the marks are drawn without a depth
// test. The marks and the panel both read the selection indices in the editor state, such as
// editor.gate, where a negative index selects nothing.
constexpr TextColour white{1, 1, 1, 1}, grey{0.6f, 0.6f, 0.6f, 1}, yellow{1, 1, 0.3f, 1}, red{1, 0.3f, 0.3f, 1};

// One unit above the terrain's recorded maximum. In an orthographic view from straight above,
// height does not shift a mark on the screen, so the same value serves wherever the mark lies.
float mark_height()
{
    return editor.terrain->max_height + 1;
}

// Made of 32 straight pieces. GL_LINE_LOOP joins the last vertex to the first, so the loop stops
// before repeating angle 0.
void circle(float x, float z, float r)
{
    float y = mark_height();
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 32; i++) {
        float a = i * 2 * 3.14159265f / 32;
        glVertex3f(x + r * std::cos(a), y, z + r * std::sin(a));
    }
    glEnd();
}

void line(float x0, float z0, float x1, float z1)
{
    float y = mark_height();
    glBegin(GL_LINES);
    glVertex3f(x0, y, z0);
    glVertex3f(x1, y, z1);
    glEnd();
}

void set_map_projection()
{
    // The height is raised to at least 1 because the next line divides by it.
    float v = view_height(), w = (float)editor.width, h = (float)std::max(editor.height, 1);
    // view_height() is the world distance spanned from top to bottom, and the width follows from
    // the window's shape: 800 x 600 pixels with a view height of 300 gives half_w = 200 and half_h
    // = 150.
    float half_w = w / 2 / h * v, half_h = v / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The rotation below turns world (x, y, z) into (x, -z, y), so the vertical limits are negated
    // z values: the smaller z is the top edge. The wide depth range keeps ground and marks of any
    // ordinary height from being clipped.
    glOrtho(editor.centre_x - half_w, editor.centre_x + half_w, -(editor.centre_z + half_h),
            -(editor.centre_z - half_h), -100000, 100000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0); // world z runs down the screen, y towards the viewer
}

void draw_ground()
{
    Terrain &t = *editor.terrain;
    float mx, mz;
    screen_to_world(editor.mouse_px, editor.mouse_py, &mx, &mz);
    // This camera stands over the pointer, a quarter of the view height above the ground there. It
    // is handed to the terrain code only; what part of the map is seen is still set by
    // set_map_projection().
    float camera[3] = {mx, terrain_height(t, mx, mz) + view_height() / 4, mz};
    float forward[3] = {0, -1, 0};
    // The flag is cleared only when the errors were really rebuilt, so a request made while
    // t.render is null stays pending.
    if (editor.lod_dirty && t.render) {
        rebuild_node_errors(t);
        editor.lod_dirty = false;
    }
    set_reshade_interval(t, 0); // every edit shows at once
    update_terrain_frame(t, camera, forward);
    draw_terrain(t, camera, forward);
    glDisable(GL_TEXTURE_2D);
}

// The statue models, lit by the track's sun as in the race, seen from a
// point above the middle of the view.
void draw_statue_models()
{
    const Lighting &l = lighting;
    // The fourth component 0 makes this a directional light. OpenGL transforms the position by the
    // current modelview matrix, so the top-down rotation must be loaded before this function runs.
    const float position[4] = {l.sun_direction[0], l.sun_direction[1], l.sun_direction[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    float eye[3] = {editor.centre_x, editor.terrain->max_height + 50, editor.centre_z};
    const float down[3] = {0, -1, 0};
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Texels with an alpha of 0.75 or less are dropped whole, so cut-out parts of a model neither
    // show nor write depth.
    glAlphaFunc(GL_GREATER, 0.75f);
    // This is the overload that draws the models; the one without arguments, further down, draws
    // their map marks.
    draw_statues(eye, down);
    // The marks that follow are plain coloured lines, so the alpha test, lighting, depth test and
    // texturing must be off or they would be shaded, hidden or tinted.
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
}

// A gate shows as its trigger ring, a line across it at right angles to its direction, and a line
// from the centre to a handle on the rim. The small rings have the pick radius, so they show how
// near the pointer must come.
void draw_gates()
{
    for (int i = 0; i < track_gates.checkpoint_count; i++) {
        const TimingGate &g = track_gates.checkpoints[i];
        glColor4f(i == editor.gate ? 1.0f : 0.2f, 1, 0.2f, 1);
        circle(g.position[0], g.position[2], g.radius);
        float dl = std::hypot(g.direction[0], g.direction[2]);
        // A direction with no horizontal part cannot be normalised, so such a gate gets its ring
        // alone.
        if (dl <= 0)
            continue;
        float ux = g.direction[0] / dl, uz = g.direction[2] / dl;
        // With the gate at (0, 0), direction +z and radius 10, the handle lies at (0, 10) and the
        // cross line runs from (-10, 0) to (10, 0).
        float hx = g.position[0] + ux * g.radius, hz = g.position[2] + uz * g.radius;
        line(g.position[0] - uz * g.radius, g.position[2] + ux * g.radius, g.position[0] + uz * g.radius,
             g.position[2] - ux * g.radius);
        line(g.position[0], g.position[2], hx, hz);
        circle(hx, hz, pick_radius());
        circle(g.position[0], g.position[2], pick_radius());
    }
}

void draw_statues()
{
    // The heading line is 4% of the view height, so it keeps its size on the screen while zooming,
    // but is at least 4 units long: a view of 300 gives 12, a view of 50 gives 4.
    float reach = 4 * std::max(1.0f, view_height() * 0.01f);
    bool collidable = widget_value(w_show_collidable) > 0;
    for (int i = 0; i < statues.count; i++) {
        const Statue &s = statues.items[i];
        glColor4f(i == editor.statue ? 1.0f : 0.8f, 0.5f, 0.2f, 1);
        circle(s.position[0], s.position[2], pick_radius());
        // The line runs against (sin, cos) of the heading, so heading 0 points to smaller z, which
        // is up the screen.
        if (editor.tool == tool_statues)
            line(s.position[0], s.position[2], s.position[0] - std::sin(s.heading) * reach,
                 s.position[2] - std::cos(s.heading) * reach);
        if (collidable && s.shape)
            for (const ShapeSphere &b : s.shape->spheres) {
                // The orientation is a 3 x 3 matrix stored row by row. Elements 3 to 5 would give
                // the height, which a view from above does not need, so just the x and z rows are
                // applied.
                const float *m = s.orientation, *c = b.centre;
                float x = s.position[0] + m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
                float z = s.position[2] + m[6] * c[0] + m[7] * c[1] + m[8] * c[2];
                circle(x, z, b.radius);
            }
    }
}

// Each decal's outline, the selected one brighter and its group in green;
// with the decal tool, the turning handle behind the centre.
void draw_decals()
{
    if (!editor.terrain->render)
        return;
    const std::vector<GroundDecal> &list = editor.terrain->render->decals;
    float reach = 4 * std::max(1.0f, view_height() * 0.01f);
    for (int i = 0; i < (int)list.size(); i++) {
        const GroundDecal &d = list[i];
        bool grouped = std::find(editor.decal_group.begin(), editor.decal_group.end(), i) != editor.decal_group.end();
        float bright = i == editor.decal ? 1.0f : 0.6f;
        glColor4f(grouped ? 0.3f : bright, bright, grouped ? 0.3f : bright * 0.5f, 1);
        // (wx, wz) is half the width along the decal's angle and (lx, lz) half the length at right
        // angles to it, the length being width times length_factor. Width 4, factor 2, sin 0 and
        // cos 1 give corners (4, 2), (-4, 2), (-4, -2) and (4, -2).
        float wx = d.sin_a * d.width / 2, wz = d.cos_a * d.width / 2;
        float lx = d.cos_a * d.width * d.length_factor / 2, lz = -d.sin_a * d.width * d.length_factor / 2;
        float cx[4] = {d.x + wx + lx, d.x + wx - lx, d.x - wx - lx, d.x - wx + lx};
        float cz[4] = {d.z + wz + lz, d.z + wz - lz, d.z - wz - lz, d.z - wz + lz};
        // The corners are listed in order around the outline, and the modulo closes it from the
        // last back to the first.
        for (int k = 0; k < 4; k++)
            line(cx[k], cz[k], cx[(k + 1) % 4], cz[(k + 1) % 4]);
        if (editor.tool == tool_decals) {
            circle(d.x, d.z, pick_radius());
            line(d.x, d.z, d.x - d.sin_a * reach, d.z - d.cos_a * reach);
        }
    }
}

void draw_billboards()
{
    // Entries before file_start are left out, so they get no mark here.
    for (int i = billboards.file_start; i < billboards.count; i++) {
        const Billboard &b = billboards.items[i];
        glColor4f(0.3f, i == editor.billboard ? 1.0f : 0.7f, 1, 1);
        circle(b.position[0], b.position[2], pick_radius() / 2);
    }
}

void draw_gradients()
{
    for (int i = 0; i < (int)editor.gradients.size(); i++) {
        const Gradient &g = editor.gradients[i];
        glColor4f(1, i == editor.gradient ? 1.0f : 0.5f, 0, 1);
        line(g.x0, g.z0, g.x1, g.z1);
        circle(g.x0, g.z0, pick_radius());
        // The end has a smaller ring than the start, which shows the direction in which the
        // profile runs.
        circle(g.x1, g.z1, pick_radius() * 0.6f);
    }
    // The profile curve is shown for the selected gradient alone, and just with the two gradient
    // tools.
    if (editor.gradient < 0 || (editor.tool != tool_gradient_edit && editor.tool != tool_gradient_placement))
        return;
    const Gradient &g = editor.gradients[editor.gradient];
    if (g.points.empty())
        return;
    glColor4f(1, 1, 1, 1);
    float y = mark_height();
    float end = g.points.back().position, begin = g.points.front().position;
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k <= 200; k++) {
        float p = begin + (end - begin) * k / 200;
        // The profile is plotted on the map itself, whatever the gradient's own direction:
        // distance goes right from the start and height goes up the screen. A start of (100, 200)
        // puts position 5, height 3 at (105, 197). profile_press() and profile_drag() undo this
        // same mapping, so they must change together.
        glVertex3f(g.x0 + p, y, g.z0 - profile_of(g, p));
    }
    glEnd();
    for (int i = 0; i < (int)g.points.size(); i++) {
        glColor4f(1, i == editor.point ? 0.2f : 1.0f, 0.2f, 1);
        circle(g.x0 + g.points[i].position, g.z0 - g.points[i].height, pick_radius());
    }
}

void draw_brush()
{
    float x, z;
    screen_to_world(editor.mouse_px, editor.mouse_py, &x, &z);
    int t = editor.tool;
    glColor4f(1, 1, 1, 0.8f);
    if (t == tool_snap) {
        float s = brush_strength(), l = editor.terrain->spacing, b = l;
        // The cell starts at the terrain spacing and doubles until it reaches the strength:
        // spacing 1 and strength 5 give 8. The upper bound stops the doubling for huge strengths.
        while (s > b && b < 1e6f)
            b *= 2;
        // Rounding down, also for negative coordinates, finds the cell under the pointer; the four
        // lines each way then draw it with its eight neighbours.
        float x0 = std::floor(x / b) * b, z0 = std::floor(z / b) * b;
        for (int k = -1; k <= 2; k++) {
            line(x0 + k * b, z0 - b, x0 + k * b, z0 + 2 * b);
            line(x0 - b, z0 + k * b, x0 + 2 * b, z0 + k * b);
        }
        return;
    }
    // This comparison relies on the order of the tool numbers: a tool placed up to
    // tool_gradient_radial_add gets the brush rings.
    if (t <= tool_gradient_radial_add || t == tool_tilemap) {
        circle(x, z, brush_radius());
        circle(x, z, brush_inner_radius());
    }
    if (editor.anchor_set && editor.left == 0)
        line(editor.anchor_x, editor.anchor_z, x, z);
}

void draw_panel_line(float row, TextColour c, const char *text)
{
    // Rows count downwards from the top while the overlay's y grows upwards, hence the minus sign.
    draw_text(0.25f, -row, c, text);
}

std::string widget_text(int w)
{
    const EditorWidgetDef &d = editor.widgets[w];
    char text[160];
    if (d.kind == widget_slider)
        snprintf(text, sizeof text, "%s: %g", d.label, d.value);
    else if (d.kind == widget_list)
        snprintf(text, sizeof text, "%s: %s", d.label, d.choices[(size_t)d.value]);
    else
        snprintf(text, sizeof text, "%s", d.label);
    return text;
}

void tool_lines(std::vector<std::string> &out)
{
    char text[200];
    Terrain &t = *editor.terrain;
    switch (editor.tool) {
    case tool_gradient_placement:
        if (editor.gradient >= 0) {
            snprintf(text, sizeof text, "Length: %.2f", gradient_length(editor.gradients[editor.gradient]));
            out.push_back(text);
        }
        break;
    case tool_gradient_edit:
        if (editor.gradient >= 0 && editor.point >= 0 &&
            editor.point < (int)editor.gradients[editor.gradient].points.size()) {
            const Gradient &g = editor.gradients[editor.gradient];
            int i = editor.point;
            float slope = profile_slope(g, i);
            // A point that begins a straight segment shows the slope of that segment.
            // profile_slope() would favour a straight segment before it: with straight points at
            // 0, 10, 20 and heights 0, 2, 2, it gives 0.2 for the middle one, while the panel
            // shows 0.
            if (!g.points[i].curve && i + 1 < (int)g.points.size())
                slope =
                    (g.points[i + 1].height - g.points[i].height) / (g.points[i + 1].position - g.points[i].position);
            snprintf(text, sizeof text, "Slope: %.3f", slope);
            out.push_back(text);
            snprintf(text, sizeof text, "Height: %.2f", g.points[i].height);
            out.push_back(text);
        }
        break;
    case tool_timing_gate:
        if (editor.gate >= 0)
            out.push_back(switch_point_text());
        break;
    case tool_billboards:
        out.push_back(editor.billboard >= 0 && editor.billboard < billboards.count &&
                              billboards.items[editor.billboard].texture_name
                          ? billboards.items[editor.billboard].texture_name
                          : "[none]");
        break;
    case tool_decals:
        out.push_back(decal_text());
        break;
    case tool_tilemap: {
        int k = (int)widget_value(w_tile);
        // The tile slider can go past the loaded surfaces, in which case no names are listed.
        if (k < t.surface_count) {
            out.push_back(t.surfaces[k].name);
            out.push_back(t.surfaces[k].texture_name);
        }
        break;
    }
    default:
        break;
    }
}

// Beside every gate the places it takes in the lap lists (first lap, then
// the normal lap after a "/"), switch points marked with "*".
void draw_gate_labels(float unit)
{
    const TrackGates &g = track_gates;
    for (int i = 0; i < g.checkpoint_count; i++) {
        std::string text;
        for (int k = 0; k < g.first_count + g.normal_count; k++) {
            // An entry holds the gate's index, with gate_no_switch added when it is no switch
            // point; the remainder gives the index in both cases.
            if (g.laps[k] % gate_no_switch != i)
                continue;
            bool normal = k >= g.first_count;
            // The first normal-lap place brings the "/" even when nothing precedes it. First-lap
            // place 0 and normal places 3 and 5 read "0/3,5", and a gate found just in the normal
            // lap reads "/3".
            if (!text.empty() || normal)
                text += normal && text.find('/') == std::string::npos ? "/" : ",";
            text += std::to_string(normal ? k - g.first_count : k) + (g.laps[k] < gate_no_switch ? "*" : "");
        }
        float px, py;
        world_to_screen(g.checkpoints[i].position[0], g.checkpoints[i].position[2], &px, &py);
        // Labels that would start under the panel or outside the window are skipped.
        if (px < panel_width || px > editor.width || py < 0 || py > editor.height)
            continue;
        draw_text((px + 6) * unit, -(py - 6) * unit, i == editor.gate ? yellow : white, text.c_str());
    }
}

void draw_panel()
{
    int w = editor.width, h = editor.height;
    begin_overlay(w, h, 90);
    text_mode((float)h / panel_row_height);
    float unit = 1.0f / panel_row_height; // lines per pixel
    // Widgets that are not shown have a negative row, so they add nothing to the count.
    int rows = 0;
    for (int i = 0; i < editor_widget_count; i++)
        rows = std::max(rows, widget_row(i) + 1);
    std::vector<std::string> lines;
    char text[200];
    snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", brush_radius(), brush_inner_radius());
    lines.push_back(text);
    snprintf(text, sizeof text, "Actual Strength: %.3f", brush_strength());
    lines.push_back(text);
    tool_lines(lines);
    float mx, mz;
    screen_to_world(editor.mouse_px, editor.mouse_py, &mx, &mz);
    snprintf(text, sizeof text, "%.2f %.2f %.2f", mx, terrain_height(*editor.terrain, mx, mz), mz);
    lines.push_back(text);
    // Drawn before the panel's background, so a label reaching under the panel is covered by it.
    draw_gate_labels(unit);
    float panel_right = panel_width * unit;
    // The two extra rows are the half-row gap above the status lines, the message line, and half a
    // row of margin below.
    fill_rect({0, 0, 0, 0.6f}, 0, 0, panel_right, -(float)(rows + lines.size() + 2));
    for (int i = 0; i < editor_widget_count; i++) {
        int row = widget_row(i);
        if (row < 0)
            continue;
        // The first editor_tool_count widgets are the tools themselves, with widget index equal to
        // tool number; the order of the two must stay in step.
        bool current = i == editor.tool, under = i == editor.hover;
        if (current || under)
            fill_rect(current ? TextColour{0.2f, 0.3f, 0.7f, 0.9f} : TextColour{0.3f, 0.3f, 0.3f, 0.9f}, 0, -(float)row,
                      panel_right, -(float)row - 1);
        draw_panel_line((float)row, i < editor_tool_count ? white : yellow, widget_text(i).c_str());
    }
    float row = (float)rows + 0.5f;
    for (const std::string &l : lines)
        draw_panel_line(row++, grey, l.c_str());
    draw_panel_line(row, editor.message == "OK" || editor.message == "Saved!" ? white : red, editor.message.c_str());
    end_overlay();
}
} // namespace

void editor_draw(int width, int height)
{
    if (!editor.active || !editor.terrain)
        return;
    // Must come first: the view size and the pointer conversions below work from the window size
    // stored in the editor.
    editor_set_window(width, height);
    set_viewport(width, height);
    select_program(program_fixed);
    glClearColor(0.1f, 0.1f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    set_map_projection();
    // OpenGL writes depth only while the depth test is enabled. Enabling it with GL_ALWAYS lets
    // the ground fill the depth buffer without rejecting anything, so the statue models can then
    // be tested against it.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS); // the ground is seen from straight above: nothing of it hides the rest
    draw_ground();
    draw_statue_models();
    glDisable(GL_TEXTURE_2D);
    // Needed for the translucent brush marks and panel background.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_decals();
    draw_billboards();
    draw_statues();
    draw_gates();
    draw_gradients();
    draw_brush();
    glColor4f(1, 1, 1, 1);
    draw_panel();
}
