// Writes one generated track directory into the data output: ground files,
// surfaces, gates, scenery, lighting, cameras, decals and the minimap.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdata/course.h"
#include "tools/mkdata/track_ground.h"

struct Checkpoint {
    float x, y, z;
    float dx, dz;
    float radius;
};

struct GateSet {
    std::vector<Checkpoint> checkpoints;
    std::vector<int> first_lap, normal_lap; // entries with the 100000 flag where not a switch point
    struct Start {
        float x, z, heading;
    };
    std::vector<Start> starts;
};

GateSet plan_gates(const Course &c, const TrackGround &g);
std::string tileinfo_text();
std::string timing_gates_text(const GateSet &gates);

// Adds every file of the track under "<dir>/" to the data output; the minimap
// picture is returned too, for the README.
std::vector<uint8_t> add_track_files(const Course &c, const TrackGround &g);
