// Lean indicator, suspension graphs, render statistics and the camera-view
// ticker of the heads-up display.
#include "render/hud_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/settings.h"
#include "race/race.h"
#include "race/telemetry.h"
#include "render/gl_caps.h"
#include "render/hud.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "render/text.h"
#include "sim/bike.h"
#include "track/gates.h"
#include "track/terrain.h"

// Filled by begin_render_stats before the scene and gather_render_stats after it;
// render_stats_lines only reads it.
RenderStats render_stats;

namespace
{

// f must hold exactly one conversion for a double. A longer result is cut to 63 characters.
std::string format(const char *f, double a)
{
    char text[64];
    snprintf(text, sizeof text, f, a);
    return text;
}

// Draws the ring buffer from its oldest sample to its newest. It does not touch the texture state,
// so the caller must have switched texturing off.
void line_strip(const float *values, int count, int next, float x0, float x1, float y_mid, float scale,
                float half_height, TextColour c)
{
    if (count < 2)
        return;
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; i++) {
        // next is the place the next sample will go to, so the oldest is count places before it.
        // Adding telemetry_samples keeps the sum from going negative: with count 3 and next 1 the
        // last two places are read, then place 0.
        int k = (next - count + i + telemetry_samples) % telemetry_samples;
        float y = std::clamp(values[k] * scale, -1.0f, 1.0f) * half_height;
        // x is spread over the full buffer length, not over count, so a curve that has just
        // started grows from the left at its final scale.
        glVertex2f(x0 + (x1 - x0) * i / (telemetry_samples - 1), y_mid + y);
    }
    glEnd();
}

// The frame body's rotation applied backwards: world to bike axes.
void to_bike_frame(const Bike *bike, const float w[3], float out[3])
{
    const dReal *r = dBodyGetRotation(bike->bodies[body_frame]);
    // Multiplying by the columns instead of the rows applies the transpose, which for a rotation
    // is its inverse. The rows are four apart in ODE's matrix.
    for (int i = 0; i < 3; i++)
        out[i] = (float)(r[i] * w[0] + r[4 + i] * w[1] + r[8 + i] * w[2]);
}

int last_common_gate(const GateProgress &a, const GateProgress &b)
{
    // Starts at the last gate of the rider who is less far along and goes back until both have a
    // time there; a negative time means none was taken. Gives -1 when they share no timed gate.
    for (int s = std::min(a.position, b.position) - 1; s >= 0; s--)
        if (gate_time(a, s) >= 0 && gate_time(b, s) >= 0)
            return s;
    return -1;
}

void box(TextColour c, float x0, float y0, float x1, float y1)
{
    fill_rect(c, x0, y0, x1, y1);
}

void text_in(float x0, float x1, float y, TextColour c, const std::string &t)
{
    float w = current_text_width(t.c_str());
    // A text wider than the box starts at its left edge and is clipped at the right, instead of
    // sticking out on both sides.
    float x = std::max(x0, (x0 + x1 - w) / 2);
    draw_text(x, y, c, t.c_str(), 0, x1);
}

constexpr TextColour black = {0, 0, 0, 1}, white = {1, 1, 1, 1}, green = {0.1f, 0.75f, 0.2f, 1};
constexpr float entry_width = 21.5f;

// The parts add up to entry_width: 3 for the place, 3 for the number, a bar of 0.5 and 15 for the
// name. A change here has to be carried over to that constant, or the entries overlap or drift
// apart.
void draw_entry(const TickerEntry &e, float x, bool first)
{
    if (e.position.empty())
        return; // the gap between the end of the list and its start again
    box(black, x, 0, x + 3, -1);
    text_in(x, x + 3, 0, white, e.position);
    box(white, x + 3, 0, x + 6, -1);
    text_in(x + 3, x + 6, 0, black, e.number);
    box(black, x + 6, 0, x + 6.5f, -1);
    box(white, x + 6.5f, 0, x + 21.5f, -1);
    draw_text(x + 6.75f, 0, black, e.name.c_str(), 0, x + 21.25f);
    if (!first && !e.gap.empty()) {
        box({0, 0, 0, 0.5f}, x, -1, x + 21.5f, -2);
        draw_text(x + 6.75f, -1, white, e.gap.c_str(), 0, x + 21.25f);
    }
}

void draw_lap_box(float right)
{
    float x0 = right - 5;
    int done = leader_laps_done();
    // Once the leader has done all laps the box becomes a chequered flag, ten cells in two rows of
    // five, each 1 wide and 0.5 high.
    if (done >= race.race_laps) {
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < 5; col++)
                box((row + col) % 2 ? white : black, x0 + col, -row * 0.5f, x0 + col + 1, -(row + 1) * 0.5f);
        return;
    }
    // With 5 race laps and 4 done, the box turns white and reads "Lap 5"; before that it is green.
    bool last = done + 1 == race.race_laps;
    box(last ? white : green, x0, 0, right, -1);
    char text[32];
    snprintf(text, sizeof text, "Lap %d", done + 1);
    text_in(x0, right, 0, black, text);
}

} // namespace

void begin_render_stats()
{
    draw_counters = DrawCounters{};
    model_stats = ModelStats{};
    // The switch count is never set back, so its value at the start of the scene is remembered and
    // gather_render_stats takes the difference.
    render_stats.shader_base = shader_state.switches;
}

void gather_render_stats()
{
    int *n = render_stats.now;
    n[stat_ground] = terrain.render ? terrain.render->polygons : 0;
    n[stat_models] = (int)model_stats.triangles;
    n[stat_billboards] = draw_counters.billboards;
    n[stat_decals] = terrain.render ? terrain.render->decals_painted : 0;
    n[stat_textures] = draw_counters.texture_binds;
    n[stat_shaders] = shader_state.switches - render_stats.shader_base;
    // The maxima last over frames until reset_render_stats_max clears them.
    for (int i = 0; i < stat_count; i++)
        render_stats.max[i] = std::max(render_stats.max[i], n[i]);
}

void reset_render_stats_max()
{
    for (int &m : render_stats.max)
        m = 0;
}

std::vector<std::string> render_stats_lines()
{
    // formats[i] is printed with now[i], so the strings must stand in the order of the stat_
    // indices. A new figure without a string here would leave a null format.
    static const char *const formats[stat_count] = {"Ground polygons - %d max=%d", "Model polygons - %d max=%d",
                                                    "Billboards - %d max=%d",      "Decals - %d max=%d",
                                                    "Texture Changes - %d max=%d", "Shader Changes - %d max=%d"};
    std::vector<std::string> lines;
    for (int i = 0; i < stat_count; i++) {
        char text[96];
        snprintf(text, sizeof text, formats[i], render_stats.now[i], render_stats.max[i]);
        lines.push_back(text);
    }
    return lines;
}

// Lean against the ground under the bike, not against the horizon: the normal of the terrain
// triangle is turned into bike axes, and its sideways part is set against its upward part. A bike
// square to a banked turn gives 0; parts of 0.5 and 0.87 give about 0.52 radians.
float lean_angle(const Bike *bike)
{
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    TerrainVector n = triangle_normal(terrain, (float)p[0], (float)p[2]);
    float w[3] = {n.x, n.y, n.z}, b[3];
    to_bike_frame(bike, w, b);
    return std::atan2(b[0], b[1]);
}

void draw_lean_indicator(const Bike *bike)
{
    // Without terrain heights there is no surface to measure the lean against.
    if (!terrain.heights || settings.setup.lean_indicator.index == 0)
        return;
    float a = lean_angle(bike);
    // An arc from straight up to the angle, above the middle of the bottom edge.
    float cx = 0, cy = -screen.y * 0.72f, r = screen.y * 0.16f, w = screen.y * 0.025f;
    TextColour c = std::fabs(a) > lean_warning ? TextColour{1, 0.2f, 0.1f, 0.9f} : TextColour{0.3f, 1, 0.3f, 0.8f};
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 0.35f);
    glBegin(GL_LINES); // the upright mark
    glVertex2f(cx, cy + r - w * 1.5f);
    glVertex2f(cx, cy + r + w * 1.5f);
    glEnd();
    // A dim track of the safe range, then the arc of the angle over it.
    auto arc = [&](float from, float to, TextColour colour, float thickness) {
        glColor4f(colour.r, colour.g, colour.b, colour.a);
        // One step for about every 0.05 radians keeps the curve smooth: a span of 0.52 takes 11
        // steps. The minimum of 2 covers an angle of 0, where the band has no width.
        int steps = std::max(2, (int)(std::fabs(to - from) / 0.05f) + 1);
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= steps; i++) {
            float t = from + (to - from) * i / steps; // clockwise from up for a lean to the right
            float s = std::sin(t), k = std::cos(t);
            glVertex2f(cx + s * (r - thickness), cy + k * (r - thickness));
            glVertex2f(cx + s * (r + thickness), cy + k * (r + thickness));
        }
        glEnd();
    };
    arc(-lean_warning, lean_warning, {0, 0, 0, 0.3f}, w * 0.6f);
    arc(0, a, c, w);
}

void draw_suspension_graphs()
{
    const Telemetry &t = telemetry;
    float width = text_mode(40);
    select_font(font_text);
    // Two panels down the left side: the fork, then the swing arm.
    struct Panel {
        // The speed curve is drawn twice from the same samples. At scale 0.1 it reaches full
        // height at a speed of 10, at scale 1 already at 1, so slow movement is readable on one
        // curve and fast movement on the other.
        const float *position, *speed;
        const char *labels[3];
        float position_scale, high_scale, low_scale;
    } panels[2] = {
        {t.fork_position, t.fork_speed, {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"}, 2.5f, 0.1f, 1},
        {t.swingarm_angle,
         t.swingarm_speed,
         {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"},
         3,
         0.1f,
         1},
    };
    const TextColour colours[3] = {white, {0.2f, 1, 0.2f, 1}, {1, 0.25f, 0.2f, 1}};
    // On the right, between the track map and the tachometer.
    float x1 = width - 0.5f, x0 = x1 - std::min(width * 0.4f, 30.0f);
    for (int p = 0; p < 2; p++) {
        // Text lines counted from the top: the panels cover 10.5 to 19.5 and 20.5 to 29.5.
        float top = 10.5f + p * 10, bottom = top + 9, mid = (top + bottom) / 2;
        fill_rect({0, 0, 0, 0.45f}, x0, -top, x1, -bottom);
        glColor4f(1, 1, 1, 0.25f);
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_LINES);
        glVertex2f(x0, -mid);
        glVertex2f(x1, -mid);
        glEnd();
        const Panel &g = panels[p];
        line_strip(g.position, t.count, t.next, x0, x1, -mid, g.position_scale, 5, colours[0]);
        line_strip(g.speed, t.count, t.next, x0, x1, -mid, g.high_scale, 5, colours[1]);
        line_strip(g.speed, t.count, t.next, x0, x1, -mid, g.low_scale, 5, colours[2]);
        for (int l = 0; l < 3; l++)
            draw_text_shadow(x0, -(top + l), colours[l], g.labels[l]);
    }
    screen_mode();
}

std::vector<TickerEntry> ticker_entries()
{
    std::vector<TickerEntry> out;
    const GateProgress *leader = race.standings_count > 0 ? &race.slots[race.standings[0].slot].gates : nullptr;
    for (int i = 0; i < race.standings_count; i++) {
        int slot = race.standings[i].slot;
        TickerEntry e;
        e.position = std::to_string(i + 1);
        char number[16];
        snprintf(number, sizeof number, "%3s", slot_bike(slot) ? slot_bike(slot)->resources.number : "");
        e.number = number;
        e.name = slot == race.local_slot ? settings.setup.name.value : rider_name(slot);
        const GateProgress &g = race.slots[slot].gates;
        // The gap is taken at the last gate that both the leader and this rider have a time for.
        // Times of 1280 and 1408 ticks there give 1.000 seconds; the leader himself, and a gap
        // that is not positive, show none.
        int s = i > 0 && leader ? last_common_gate(*leader, g) : -1;
        if (s >= 0) {
            double gap = (gate_time(g, s) - gate_time(*leader, s)) / 128.0;
            if (gap > 0)
                e.gap = format("%7.3f", gap);
        }
        out.push_back(e);
    }
    // The blank entry separates the last rider from the leader when the list starts over.
    out.push_back({});
    return out;
}

int leader_laps_done()
{
    if (race.standings_count == 0)
        return 0;
    int k = race.slots[race.standings[0].slot].gates.position;
    int f = track_gates.first_count, n = track_gates.normal_count;
    // The first lap takes first_count gates and each later one normal_count. With 10 and 12,
    // position 9 gives 0 laps, 10 gives 1 and 22 gives 2. The test of n keeps a track without
    // gates from dividing by zero.
    return n > 0 && k >= f ? (k - f) / n + 1 : 0;
}

void draw_camera_ticker(double clock)
{
    std::vector<TickerEntry> entries = ticker_entries();
    // The blank entry is always there, so fewer than two means no riders.
    if (entries.size() < 2)
        return;
    float width = text_mode(40);
    select_font(font_text);
    // The band moves left by one entry in 2 units of the clock. At clock 7 with 5 entries, half is
    // 3.5: entry 3 comes first and starts half an entry width left of the edge. The clock must not
    // be negative, or the remainder would give a negative index.
    double half = clock / 2;
    int count = (int)entries.size();
    int first = (int)((long long)std::floor(half) % count);
    float x = -(float)(half - std::floor(half)) * entry_width;
    float right = width - 5; // the lap box's place
    // Goes round the list as often as needed to fill the band, so a short list repeats. The last
    // entry may run past right; the black fill after the loop covers it, which is why the lap box
    // is drawn last.
    for (int k = 0; x < right; k++, x += entry_width) {
        int i = (first + k) % count;
        draw_entry(entries[i], x, i == 0);
    }
    fill_rect({0, 0, 0, 1}, right - 0.25f, 0, width, -1); // the band ends at the lap box
    if (track_gates.checkpoint_count > 0)
        draw_lap_box(width);
    screen_mode();
}
