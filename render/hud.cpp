// Drawing the heads-up display over the scene and the title screen of the
// status line. The texts come from render/hud_text.cpp.
#include "render/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/settings.h"
#include "net/client.h"
#include "race/race.h"
#include "race/results.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "render/hud_panels.h"
#include "render/text.h"
#include "render/texture.h"
#include "sim/bike.h"
#include "sim/engine.h"
#include "track/camera.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{

// The display pictures live for the program (loaded at start-up, generation
// 0); the map belongs to the track.
struct HudPictures {
    unsigned tach, shifter, pitboard, title;
    unsigned map;
    bool loaded;
    double last_frame; // wall clock of the last overlay, for the frame rate
    // The inverse of the latest gap between two overlays, not averaged, so one slow frame shows at
    // once.
    double frame_rate;
};
// Starts zeroed, so before load_hud no picture is usable and the drawing entry points return
// early.
HudPictures hud;

constexpr TextColour white = {1, 1, 1, 1};
constexpr TextColour board_yellow = {1, 0.85f, 0.2f, 1};
// 3600 seconds over 5280 feet: 88 feet per second comes out as 60.
constexpr float miles_per_hour = 0.6818182f; // per foot per second

// The riding display takes the top-left corner; the overlay's lines start
// below the pit board there.
constexpr float overlay_lines = 50;
constexpr float overlay_first_line_riding = 15;

// Needs both a non-zero handle and a non-zero texture name behind it. A picture that fails this is
// left out, while the needle, texts and other shapes around it are still drawn.
bool usable(unsigned texture)
{
    return texture && texture_name(texture);
}

// Dial, needle and gear share one centre. The bike must not be null; draw_hud makes sure of that
// before the riding display is drawn.
void draw_tachometer(const Bike *bike)
{
    // Half the side of the dial. The centre lies h in from the right and bottom edges, so the
    // square touches both.
    float h = 0.2334f * screen.y;
    float cx = screen.x - h, cy = -screen.y + h;
    if (usable(hud.tach))
        draw_picture(hud.tach, cx - h, cy + h, cx + h, cy - h, 0, 0, 1, 1);
    glPushMatrix();
    glTranslatef(cx, cy, 0);
    glScalef(h, h, 1);
    // glRotatef turns counter-clockwise for positive angles, hence the minus. The needle below is
    // modelled pointing up on a dial of radius 1, so 0 degrees is straight up.
    glRotatef(-needle_degrees(engine_rpm(bike)), 0, 0, 1); // clockwise
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.75f, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0.75f);
    glVertex2f(-0.1f, 0.25f);
    glVertex2f(0.1f, 0.25f);
    glEnd();
    glPopMatrix();
    int column, row;
    gear_cell(bike->controls.gear, &column, &row);
    // The gear picture takes the middle two thirds of the dial and is painted after the needle.
    // Its cell is cut out in thirds: column 1, row 2 samples 1/3 to 2/3 across and 2/3 to 1 down.
    float g = h * 2 / 3;
    if (usable(hud.shifter))
        draw_picture(hud.shifter, cx - g, cy + g, cx + g, cy - g, column / 3.0f, row / 3.0f, (column + 1) / 3.0f,
                     (row + 1) / 3.0f);
}

// Text lines on the board's dark face, one unit = `unit` screen units.
void draw_pit_board(int slot)
{
    // Width of the board. The picture is cut from 3/16 to 7/8 of its height and placed at the same
    // fractions below the screen's top, so the cut does not stretch it.
    float s = 0.6227f * screen.y;
    float left = -screen.x, top = screen.y;
    if (usable(hud.pitboard))
        draw_picture(hud.pitboard, left, top - s * 3 / 16, left + s, top - s * 7 / 8, 0, 3.0f / 16, 1, 7.0f / 8);
    std::vector<std::string> lines = pit_board_lines(slot);
    // Five lines of this height start at 0.215 and end at 0.215 + 5 * 0.115 = 0.79 of the width,
    // above the board's lower edge at 0.875. A larger unit or a sixth line needs that sum done
    // again.
    float unit = s * 0.115f;
    glPushMatrix();
    glTranslatef(left + s * 0.1f, top - s * 0.215f, 0);
    glScalef(unit, unit, 1);
    select_font(font_text);
    // The clip width is given in scaled units, because glScalef already applies: 0.8 / 0.115 is
    // about 7 line heights.
    float clip = s * 0.8f / unit;
    for (size_t i = 0; i < lines.size() && i < 5; i++)
        draw_text(0, -(float)i, i == 1 ? board_yellow : white, lines[i].c_str(), 0, clip);
    glPopMatrix();
}

// Works in a 30-line text mode and must go back to screen mode, because the panels drawn after it
// place themselves by screen.x and screen.y. The empty case returns before the switch, so it has
// nothing to restore.
void draw_riders_ahead(int slot)
{
    std::string line = riders_ahead_text(slot);
    if (line.empty())
        return;
    float width = text_mode(30);
    select_font(font_text);
    float w = current_text_width(line.c_str());
    // The dark band goes down before the text, with a quarter of a line to spare at either end.
    fill_rect({0, 0, 0, 0.5f}, (width - w) / 2 - 0.25f, 0, (width + w) / 2 + 0.25f, -1);
    draw_text_centred(0, width, 0, white, line.c_str());
    screen_mode();
}

// Maps world x to the right and world z downwards from the map's top-left corner (x0, y0); height
// is ignored. On a field of 1000, x 250 and z 1200 give a quarter of the way across and the bottom
// edge. A world size of 0 is taken as 1 to avoid a division by zero.
void map_point(const float *world, float x0, float y0, float side, float *x, float *y)
{
    // A rider beyond the field's edge stays on the map's edge.
    float size = terrain.world_size > 0 ? terrain.world_size : 1;
    *x = x0 + side * std::clamp(world[0], 0.0f, size) / size;
    *y = y0 - side * std::clamp(world[2], 0.0f, size) / size;
}

void square(TextColour colour, float x, float y, float half)
{
    fill_rect(colour, x - half, y - half, x + half, y + half);
}

void triangle(TextColour colour, const float (&p)[3][2])
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    glBegin(GL_TRIANGLES);
    for (auto &v : p)
        glVertex2f(v[0], v[1]);
    glEnd();
}

float body_position(const Bike *bike, int axis)
{
    return (float)dBodyGetPosition(bike->bodies[body_frame])[axis];
}

// Takes the heading from the rotation matrix of the frame body, flattened onto the ground. An
// unrotated body has r[2] = 0 and r[10] = 1, so its arrow points up the map.
void draw_viewed_arrow(const Bike *bike, float x0, float y0, float side, float scale)
{
    const dReal *r = dBodyGetRotation(bike->bodies[body_frame]);
    float dx = (float)-r[2], dy = (float)r[10]; // the frame's forward, world z down the map
    float l = std::sqrt(dx * dx + dy * dy);
    // A bike standing on its nose or tail has no heading on the ground; it points up the map
    // instead of dividing by zero.
    if (l < 1e-6f)
        dx = 0, dy = 1, l = 1;
    dx /= l, dy /= l;
    float p[3] = {body_position(bike, 0), 0, body_position(bike, 2)}, x, y;
    map_point(p, x0, y0, side, &x, &y);
    // side already contains the map scale, so dividing by it keeps the arrow the same size on
    // screen at any scale.
    float length = side * 3 / (128 * scale);
    // The black copy, 35% larger, is drawn first and the red one over it. Tip at 2/3 and back at
    // 1/3 put the triangle's centroid on the bike, so the larger copy shows as a rim on all three
    // sides.
    for (int outline = 1; outline >= 0; outline--) {
        float k = length * (1 + 0.35f * outline);
        float tip[2] = {x + dx * k * 2 / 3, y + dy * k * 2 / 3};
        float back[2] = {x - dx * k / 3, y - dy * k / 3};
        float shape[3][2] = {{tip[0], tip[1]},
                             {back[0] - dy * k / 3, back[1] + dx * k / 3},
                             {back[0] + dy * k / 3, back[1] - dx * k / 3}};
        triangle(outline ? TextColour{0, 0, 0, 1} : TextColour{1, 0, 0, 1}, shape);
    }
}

// Paints in layers: map, black squares, coloured squares, then the arrow of the viewed bike on
// top. Without a map picture none of them is drawn.
void draw_track_map(const Bike *viewed)
{
    if (!usable(hud.map))
        return;
    float scale = settings.map_scale > 0 ? (float)settings.map_scale : 1;
    float side = 0.4668f * scale * screen.y;
    float x0 = screen.x - side, y0 = screen.y;
    draw_picture(hud.map, x0, y0, screen.x, y0 - side, 0, 0, 1, 1);
    // The black backings are finished before the first coloured square, so one rider's backing
    // cannot hide a neighbour's colour. A bike missing from the standings keeps only its black
    // square.
    for (int i = 0; i < slot_count; i++)
        if (const Bike *b = slot_bike(i)) {
            float p[3] = {body_position(b, 0), 0, body_position(b, 2)}, x, y;
            map_point(p, x0, y0, side, &x, &y);
            square({0, 0, 0, 1}, x, y, side / (64 * scale));
        }
    // Runs from last place to first, so the leader's green square ends up on top in a bunch.
    // Finishing overrides the colour, the leader's included.
    for (int i = race.standings_count - 1; i >= 0; i--) {
        int slot = race.standings[i].slot;
        const Bike *b = slot_bike(slot);
        if (!b)
            continue;
        TextColour c = i == 0 ? TextColour{0, 1, 0, 1} : white;
        if (race.slots[slot].gates.finished)
            c = {0.25f, 0.25f, 0.25f, 1};
        float p[3] = {body_position(b, 0), 0, body_position(b, 2)}, x, y;
        map_point(p, x0, y0, side, &x, &y);
        square(c, x, y, side / (128 * scale));
    }
    draw_viewed_arrow(viewed, x0, y0, side, scale);
}

void draw_start_banner()
{
    // The race runs at 128 ticks per second. The banner is opaque for two seconds and fades over
    // the third: tick 320 is 2.5 s and gives alpha 0.5, tick 384 draws nothing.
    double t = race.tick / 128.0;
    if (t >= 3)
        return;
    TextColour c = {1, 1, 1, (float)std::min(1.0, 3 - t)};
    float width = text_mode(16);
    select_font(font_text);
    draw_text_shadow((width - current_text_width(current_track.name.c_str())) / 2, -4, c, current_track.name.c_str());
    // A points-series event is announced by its name instead of its length.
    std::string length = series_state.banner.empty() ? race_length_text() : series_state.banner;
    draw_text_shadow((width - current_text_width(length.c_str())) / 2, -5, c, length.c_str());
    screen_mode();
}

// A remote rider being watched is named near the top; the name came over
// the network and is drawn as text, never used as a format.
void draw_remote_name(int slot)
{
    // The range test must come first, since slot indexes connection.riders in the last test.
    if (slot < 0 || slot >= slot_count || slot == race.local_slot || !connection.riders[slot].known)
        return;
    const std::string &name = connection.riders[slot].info.name;
    if (name.empty())
        return;
    float width = text_mode(30);
    select_font(font_text);
    draw_text_centred(0, width, -2, white, name.c_str());
    screen_mode();
}

// Later panels cover earlier ones, so the suspension graphs lie underneath. A panel that enters
// text mode has to return to screen mode before the next one runs.
void draw_riding_display(int slot)
{
    const Bike *bike = slot_bike(slot);
    if (console.suspension_graph)
        draw_suspension_graphs();
    draw_tachometer(bike);
    draw_pit_board(slot);
    draw_riders_ahead(slot);
    draw_lean_indicator(bike);
    draw_track_map(bike);
    draw_start_banner();
    draw_remote_name(slot);
}

// Uses the host's clock when one is supplied, otherwise the program's own.
double wall_clock()
{
    return app.host.now ? app.host.now() : get_seconds();
}

// Builds the lines in display order, each under its own setting or state. The viewed slot may have
// no bike here, in which case the speed line is skipped.
std::vector<std::string> timing_lines(int viewed_slot)
{
    std::vector<std::string> lines;
    char text[64];
    if (settings.draw_fps) {
        snprintf(text, sizeof text, "FPS - %d", (int)std::lround(hud.frame_rate));
        lines.push_back(text);
    }
    if (settings.draw_time)
        lines.push_back("Time - " + tenths_text((race.tick - race.start_tick) / 128.0) + " ");
    if (connection.state == conn_racing && connection.socket >= 0) {
        // Positive when the server is ahead of the local race: 64 ticks show as 500 ms.
        // Multiplying by 1000 before dividing by 128 keeps the precision that integer division
        // would lose.
        int offset_ticks = connection.latest_server_tick - race.tick;
        snprintf(text, sizeof text, "Ping - %dms (%dms offset)", connection.ping * 1000 / 128,
                 offset_ticks * 1000 / 128);
        lines.push_back(text);
    }
    const Bike *bike = slot_bike(viewed_slot);
    if (settings.draw_speed && bike) {
        const dReal *v = dBodyGetLinearVel(bike->bodies[body_frame]);
        // Full three-dimensional speed, so falling counts as well as riding.
        double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * miles_per_hour;
        snprintf(text, sizeof text, "Speed - %.2f", speed);
        lines.push_back(text);
    }
    if (app.flags.draw_render_stats) {
        for (const std::string &l : render_stats_lines())
            lines.push_back(l);
        // The foot-down aid at work, among the other figures for tuning.
        const Bike *local = slot_bike(race.local_slot);
        if (local && local->controls.dab > 0)
            lines.push_back("Dabbing!");
    }
    return lines;
}

// The results board, centred from the tenth line: columns start at these
// character positions, the last one ending at 38.
void draw_results_board(float frame_width)
{
    ResultsBoard b = results_board();
    if (!b.shown)
        return;
    constexpr float columns[] = {0, 4, 8, 12.5f, 23, 33};
    constexpr TextColour red = {1, 0.15f, 0.1f, 1};
    float ch = current_text_width("0");
    float x0 = (frame_width - 38 * ch) / 2;
    float line = 10;
    fill_rect({0, 0, 0, 0.5f}, x0 - ch, -line + 0.25f, x0 + 39 * ch, -line - 3.5f - b.rows.size() - b.penalties.size());
    draw_text_centred(x0, x0 + 38 * ch, -line, board_yellow, b.title.c_str());
    line += 1.5f;
    const char *headings[] = {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"};
    for (int c = 0; c < 6; c++)
        draw_text_shadow(x0 + columns[c] * ch, -line, white, headings[c]);
    // Rows that fit while leaving space for the total time and the penalties: 50 - 11.5 - 4 gives
    // 34 without penalties and 32 with two. Rows beyond that are dropped from the end.
    int room = (int)(overlay_lines - line - 4 - b.penalties.size());
    for (int i = 0; i < (int)b.rows.size() && i < room; i++) {
        const ResultsBoardRow &r = b.rows[i];
        line++;
        // The order must match the headings above, as both are placed by the same column index.
        const std::string *cells[] = {&r.position, &r.number, &r.lap, &r.gap, &r.best_time, &r.best_lap};
        for (int c = 0; c < 6; c++)
            draw_text_shadow(x0 + columns[c] * ch, -line, white, cells[c]->c_str());
    }
    line += 1.5f;
    if (!b.total_time.empty())
        draw_text_shadow(x0, -line++, white, b.total_time.c_str());
    for (const std::string &p : b.penalties)
        draw_text_shadow(x0, -line++, red, p.c_str());
}

void draw_overlay(int viewed_slot, bool riding, bool ticker)
{
    double now = wall_clock();
    // Two overlays at the same clock reading keep the previous rate, which avoids a division by
    // zero.
    if (now > hud.last_frame)
        hud.frame_rate = 1 / (now - hud.last_frame);
    hud.last_frame = now;
    float frame_width = text_mode(overlay_lines);
    select_font(font_text);
    draw_results_board(frame_width);
    // Starts below the pit board when riding and below the ticker in the camera view, otherwise at
    // the top edge. Messages continue in the same column after the timing lines.
    float line = riding ? overlay_first_line_riding : ticker ? 3 : 0;
    std::vector<std::string> lines = timing_lines(viewed_slot);
    for (const std::string &m : visible_messages())
        lines.push_back(m);
    for (const std::string &l : lines)
        draw_text_shadow(0.5f, -line++, white, l.c_str());
    screen_mode();
}

} // namespace

void load_hud()
{
    load_font("@font.png", printable_glyphs().c_str(), &fonts[font_text]);
    load_font("@numbers.png", number_glyphs, &fonts[font_numbers]);
    load_font("@numbers-condensed.png", number_glyphs, &fonts[font_numbers_condensed]);
    hud.tach = load_texture("@tach.png");
    hud.shifter = load_texture("@shifter.png");
    hud.pitboard = load_texture("@pitboard.png");
    hud.title = load_texture("@title.png");
    // Set last: this opens the drawing functions and lets load_track_minimap load a map.
    hud.loaded = true;
}

void load_track_minimap(const char *name)
{
    if (hud.loaded)
        hud.map = load_texture(name);
}

// Only drops the handle, after which draw_track_map finds no usable picture and draws nothing.
void forget_track_minimap()
{
    hud.map = 0;
}

void release_hud()
{
    for (Font &f : fonts)
        release_font(&f);
    // Also clears loaded, so a later draw call returns before it reaches a released font.
    hud = HudPictures{};
}

void draw_hud(ViewMode mode, int viewed_slot, int width, int height)
{
    if (!hud.loaded || app.flags.hidden_hud)
        return;
    begin_overlay(width, height, (float)settings.fov.value);
    // Must run before draw_overlay, whose lines print the gathered figures.
    gather_render_stats();
    // The bike test is what allows draw_riding_display to use the bike without checking it.
    bool riding = (mode == ViewMode::rider || mode == ViewMode::chase) && slot_bike(viewed_slot);
    if (riding)
        draw_riding_display(viewed_slot);
    bool ticker = mode == ViewMode::camera && track_cameras.count > 0;
    if (ticker)
        draw_camera_ticker(app.game_clock);
    draw_overlay(viewed_slot, riding, ticker);
    end_overlay();
}

void draw_paused(int width, int height)
{
    if (!hud.loaded)
        return;
    begin_overlay(width, height, (float)settings.fov.value);
    float frame_width = text_mode(12);
    select_font(font_text);
    // Row 5.5 of 12 puts the middle of the line at 6, half the screen height.
    draw_text_centred(0, frame_width, -5.5f, white, "Paused");
    screen_mode();
    end_overlay();
}

void draw_status_screen(const char *text, int width, int height)
{
    if (!hud.loaded)
        return;
    begin_overlay(width, height, (float)settings.fov.value);
    fill_rect({0, 0, 0, 1}, -screen.x, screen.y, screen.x, -screen.y);
    if (usable(hud.title)) {
        // At most 80% of the screen width and 60% of its height. With half extents 1.78 by 1 the
        // height decides: 2.4 wide and 1.2 high.
        float w = std::min(screen.x * 1.6f, screen.y * 2.4f), h = w / 2; // the picture is twice as wide as high
        draw_picture(hud.title, -w / 2, h / 2 + 0.1f * screen.y, w / 2, -h / 2 + 0.1f * screen.y, 0, 0, 1, 1);
    }
    if (text && text[0]) {
        float frame_width = text_mode(24);
        select_font(font_text);
        draw_text_centred(0, frame_width, -20, white, text);
    }
    end_overlay();
}
