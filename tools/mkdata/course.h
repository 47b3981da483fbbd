// A track as a short description: a closed loop of control points with
// widths, a start chute from the gate pad onto the loop, and the features laid
// along the loop (jumps, whoops, berms, sand). Everything else of the track
// directory (height field, tile map, gates, scenery) is derived from it.
//
// Field coordinates are feet: x across, z down the map; y is up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CoursePoint {
    float x, z;
    float width; // of the riding surface
};

enum class FeatureKind {
    tabletop, // up face, flat top, landing
    jump,     // `count` mounds with gaps: 2 a double, 3 a triple
    whoops,   // `count` rollers
    berm,     // outside of the turn raised by `height`
    sand,     // riding surface of sand
    hump,     // one smooth roller
};

struct CourseFeature {
    FeatureKind kind;
    float at;     // distance along the loop where it starts
    float length; // along the loop
    float height;
    int count;
};

struct CourseDef {
    std::string dir;   // track directory (game name)
    std::string title; // display name
    int size_exponent; // grid of 2^(M+1) + 1 vertices a side
    float spacing;     // feet between samples
    float base_height; // ground level away from the track
    float roll_height; // amplitude of the rolling ground (0 = flat)
    float roll_wavelength;
    int track_surface; // surface numbers of ground_surfaces()
    int verge_surface;
    int start_surface;
    std::vector<CoursePoint> loop;  // closed; riding direction is point order
    std::vector<CoursePoint> chute; // first point is the middle of the gate line
    float finish_at;                // finish line, distance along the loop
    float checkpoint_spacing;
    int gate_places;
    float gate_pitch; // feet between neighbouring gate places
    std::vector<CourseFeature> features;
    bool stadium;
    uint32_t seed;
    float sun[3]; // towards the sun
};

// One resampled point of a path.
struct PathSample {
    float x, z;
    float width;
    float tx, tz; // unit tangent
    float s;      // distance from the path start
    float turn;   // signed curvature: > 0 turning left (towards +x of the tangent's left)
    float height; // riding-surface height at the centre line
    float berm;   // extra height at the outer edge
    int surface;
};

struct CoursePath {
    bool closed;
    float length;
    std::vector<PathSample> samples;
};

struct Course {
    const CourseDef *def;
    CoursePath loop;
    CoursePath chute;
    float join_at; // where the chute meets the loop, along the loop
    float world_size;
};

inline constexpr float path_step = 2.0f;

// Resamples the control points, checks the description and fills the
// profiles. Calls data_fail with a clear message on an inconsistent course.
Course build_course(const CourseDef &def);
// The checks alone; returns an empty string when the course is consistent.
std::string check_course(const CourseDef &def);
// Index of the loop sample at distance s (wrapped).
int loop_index(const Course &c, float s);
// Rolling ground away from the track.
float base_ground(const CourseDef &def, float x, float z);
// Course-profile height added by the features at loop distance s.
float feature_profile(const CourseDef &def, float s);

// The two tracks of the default data.
const std::vector<CourseDef> &course_definitions();
