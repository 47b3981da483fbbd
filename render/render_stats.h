// The render statistics: what one scene pass drew (ground and model
// polygons, billboards, decals, texture and shader changes) and the largest
// of each since they were last reset ("renderstats"). The drawing code counts
// into `counting`; each scene pass moves the previous pass's counts to
// `frame`. The display writes them as text lines.
#pragma once

#include <string>
#include <vector>

struct RenderCounts {
    long ground_polygons;
    long model_polygons;
    long billboards;
    long decals;
    long texture_changes;
    long shader_changes;
};

struct RenderStats {
    RenderCounts counting; // the pass being drawn
    RenderCounts frame;    // the last whole pass
    RenderCounts max;
    int shader_switches_seen;
};
extern RenderStats render_stats;

// At the start of a scene pass.
void begin_render_stats_pass();
// The maxima start again from the next pass.
void reset_render_stats();
// "Ground polygons - %d max=%d" and the five lines after it.
std::vector<std::string> render_stats_lines();
