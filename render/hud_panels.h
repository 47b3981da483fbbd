// The riding display's extra panels and lines: the lean indicator, the
// suspension graphs from the telemetry rings (race/telemetry.h), the render statistics, and the
// standings ticker of the camera view. Figures are worked out headless; only
// the draw_ functions need GL.
#pragma once

#include <string>
#include <vector>

struct Bike;

// ---- Render statistics ----

enum RenderStat { stat_ground, stat_models, stat_billboards, stat_decals, stat_textures, stat_shaders, stat_count };
struct RenderStats {
    int now[stat_count];
    int max[stat_count];
    int shader_base; // program switches before this frame
};
extern RenderStats render_stats;
// The scene pass starts the frame's counts; the display gathers them.
void begin_render_stats();
void gather_render_stats();
void reset_render_stats_max();
// "Ground polygons - %d max=%d" ... "Shader Changes - %d max=%d".
std::vector<std::string> render_stats_lines();

// ---- Lean indicator ----

// The angle of the ground's normal under the bike in the bike's frame,
// atan2(x, y): 0 when the bike stands square to the ground.
float lean_angle(const Bike *bike);
inline constexpr float lean_warning = 0.6283f; // 36 degrees
void draw_lean_indicator(const Bike *bike);

// ---- Suspension graphs ----

void draw_suspension_graphs();

// ---- Camera-view ticker ----

struct TickerEntry {
    std::string position, number, name;
    std::string gap; // "%7.3f" behind the leader; "" for the leader or one not behind
};
// The standings in order, then one empty entry.
std::vector<TickerEntry> ticker_entries();
// The leader's laps done by the gate rule of the ticker.
int leader_laps_done();
// The band, scrolled by the game clock (seconds).
void draw_camera_ticker(double clock);
