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
    int surround_surface;           // the hills around an outdoor course, the stands of a stadium
    float offset;                   // added to x and z of every point: where the drawn course lies in the field
    float surround;                 // land kept between the riding surface and the field's edge
    float hill_height;              // outdoor: the hills around the course; stadium: the top of the stands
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
    float box[4]; // around every riding surface: min x, min z, max x, max z
};

// A real start: the chute's length and the loop from where it joins up to the
// finish line make the first lap a full lap or a little more.
inline constexpr float first_lap_min = 1.0f, first_lap_max = 1.08f;
// The first turn, where the gate funnels into the loop, is at least this wide.
inline constexpr float first_turn_min_width = 30;
// A stadium: floor from the course box out to its wall, then tiers of stands.
inline constexpr float stadium_floor_margin = 30;
inline constexpr float stadium_wall_height = 5;
inline constexpr float stadium_tier_depth = 8;
inline constexpr float stadium_tier_rise = 3.5f;
// Boards stand end to end round the floor, their middle this far in from the wall's foot.
inline constexpr float stadium_barrier_inset = 3.5f;
// Outdoors: the hills start this far outside the course box and rise over `hill_rise`.
inline constexpr float hill_start = 140, hill_rise = 300;

inline constexpr float path_step = 2.0f;

// Resamples the control points, checks the description and fills the
// profiles. Calls data_fail with a clear message on an inconsistent course.
Course build_course(const CourseDef &def);
// The checks alone; returns an empty string when the course is consistent.
std::string check_course(const CourseDef &def);
// Evenly spaced samples (tangents, bends; no heights) of the smooth curve through the points.
CoursePath resample(const std::vector<CoursePoint> &points, bool closed);
// Index of the loop sample at distance s (wrapped).
int loop_index(const Course &c, float s);
// Rolling ground away from the track.
float base_ground(const CourseDef &def, float x, float z);
// What the surroundings add to the ground: hills or the stadium's wall and stands.
float surround_rise(const Course &c, float x, float z);
// Distance from (x, z) out of the course box (0 inside it).
float outside_box(const Course &c, float x, float z);
// Length of the first lap over the length of a normal lap.
float first_lap_ratio(const CoursePath &loop, float chute_length, float join_at, float finish_at);
// Course-profile height added by the features at loop distance s.
float feature_profile(const CourseDef &def, float s);

// A course made from a few numbers: the same seed gives the same course.
struct CourseRecipe {
    std::string dir, title;
    uint32_t seed;
    bool stadium;
    float length;        // of the loop, roughly (ft)
    int corners;         // roughly: two for every hairpin
    int jumps;           // doubles, triples and tabletops
    int rhythm;          // rhythm sections: runs of small jumps
    int whoops;          // whoop sections
    int track_surface;   // the riding surface
    float sand_fraction; // of the loop's straights laid with sand (on other surfaces)
};
// Dies with a message when no consistent course comes of the recipe.
CourseDef generate_course(const CourseRecipe &recipe);

// The tracks of the default data: two drawn by hand, two generated.
const std::vector<CourseDef> &course_definitions();
