/*
 * Closes the counts of the pass just drawn and turns them into text. Totals kept by other modules
 * are pulled into `counting`, which is copied to `frame`, raises the maxima and is then cleared.
 * The text is built from `frame` and `max`, so it leaves out the pass still being drawn.
 */
#include "render/render_stats.h"

#include <algorithm>
#include <cstdio>

#include "render/model.h"
#include "render/shader.h"
#include "render/terrain.h"
#include "track/terrain.h"

RenderStats render_stats;

void begin_render_stats_pass()
{
    RenderStats &s = render_stats;
    // Counted where they are drawn elsewhere: the ground keeps its own count
    // per pass, the models add up their parts, the programs count switches.
    s.counting.ground_polygons = terrain.render ? terrain.render->polygons : 0;
    s.counting.model_polygons = model_stats.triangles;
    // The switch total is not cleared here, so a pass's share is a difference: 120 now against 100
    // seen gives 20.
    s.counting.shader_changes = shader_state.switches - s.shader_switches_seen;
    model_stats = ModelStats{};
    s.shader_switches_seen = shader_state.switches;
    s.frame = s.counting;
    RenderCounts &m = s.max;
    const RenderCounts &f = s.frame;
    m.ground_polygons = std::max(m.ground_polygons, f.ground_polygons);
    m.model_polygons = std::max(m.model_polygons, f.model_polygons);
    m.billboards = std::max(m.billboards, f.billboards);
    m.decals = std::max(m.decals, f.decals);
    m.texture_changes = std::max(m.texture_changes, f.texture_changes);
    m.shader_changes = std::max(m.shader_changes, f.shader_changes);
    // Clearing comes last, after the copy to `frame`.
    s.counting = RenderCounts{};
}

void reset_render_stats()
{
    // `frame` and `counting` stay, so the last pass can still be shown.
    render_stats.max = RenderCounts{};
}

std::vector<std::string> render_stats_lines()
{
    const RenderCounts &f = render_stats.frame, &m = render_stats.max;
    struct {
        const char *format;
        long value, max;
    } rows[] = {{"Ground polygons - %d max=%d", f.ground_polygons, m.ground_polygons},
                {"Model polygons - %d max=%d", f.model_polygons, m.model_polygons},
                {"Billboards - %d max=%d", f.billboards, m.billboards},
                {"Decals - %d max=%d", f.decals, m.decals},
                {"Texture Changes - %d max=%d", f.texture_changes, m.texture_changes},
                {"Shader Changes - %d max=%d", f.shader_changes, m.shader_changes}};
    std::vector<std::string> lines;
    for (auto &r : rows) {
        char text[96];
        // The casts match %d, which expects int where the counts are long.
        snprintf(text, sizeof text, r.format, (int)r.value, (int)r.max);
        lines.push_back(text);
    }
    return lines;
}
