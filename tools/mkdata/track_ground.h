// The ground of a generated track: the height field shaped from the course,
// the surface of every vertex and tile, and the shading and shadows baked
// from the track's sun.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdata/course.h"
#include "track/terrain.h"

// Surface numbers of every generated "tileinfo": four plain surfaces, then 14
// corner pictures for each pair below.
enum GroundSurface { surface_dirt = 0, surface_hardpack = 1, surface_sand = 2, surface_grass = 3 };
inline constexpr int plain_surface_count = 4;
struct SurfacePair {
    int base, other; // "base-other-mask": mask bits say which corners show `other`
};
const std::vector<SurfacePair> &surface_pairs();
inline int transition_surface(int pair, int mask)
{
    return plain_surface_count + pair * 14 + (mask - 1);
}
int generated_surface_count();
const char *surface_stem(int plain_surface);

struct TrackGround {
    Terrain terrain{};          // heights quantised as the game will read them, shading, shadows, tile map
    std::vector<float> key;     // per vertex: distance outside the riding surface's edge (negative inside)
    std::vector<int8_t> path;   // per vertex: 0 loop, 1 chute, -1 away from the course
    std::vector<float> along;   // per vertex: distance along that path
    std::vector<uint8_t> plain; // per vertex: plain surface shown there
    float min_height, max_height;
};

// Shapes the ground and bakes its light. Lighting comes from the course's sun.
void build_track_ground(const Course &course, TrackGround *g);
void free_track_ground(TrackGround *g);
// Quantised samples as written to "terrain.png".
std::vector<uint16_t> height_samples(const TrackGround &g);
