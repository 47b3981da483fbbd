// Ground surfaces: what each tile of the ground is made of. A surface carries
// its ground texture, the tyre friction and rolling-resistance curves the bike
// physics reads, up to four kinds of roost, and the parameters of the ruts
// wheels dig into it. Surfaces are read with the ground and fixed until the
// ground is freed; only the tile map that places them may change.
#pragma once

#include <cstdint>

struct Terrain;

inline constexpr int max_surfaces = 256;
inline constexpr int curve_points = 8;
inline constexpr int roost_types = 4;
inline constexpr int erode_limits = 8;
inline constexpr int surface_name_length = 47;
inline constexpr int surface_texture_name_length = 1023;

enum RoostKind { roost_none = 0, roost_plain = 1, roost_splash = 2 };

struct RoostType {
    int kind;         // RoostKind
    unsigned texture; // particle texture; 0 without GL
    float count;
    float dig;
    float slip_threshold;
    float slow_angle; // radians
    float fast_angle; // radians
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vertical_scale;
    float randomize;
    uint8_t color[4]; // r, g, b, a
    int8_t fade[4];   // added to the particle's colour every tick
};

struct FrictionPoint {
    float coefficient;
    float slip_speed; // 0 ends the curve
};

struct RollResistPoint {
    float first;
    float second;
    float speed; // 0 ends the curve
};

// In the order the rut code of the erosion reads them.
struct ErosionParams {
    float depth;
    float lower;
    float upper;
    float displacement;
    float radius;
    float inner_depth;
    float inner_radius;
    float min_slope;
    float max_slope;
    float off_speed;
    float on_speed;
    float slip_lower;
    float slip_upper;
    float slip_base_scale;
    float slip_scale;
    float downhill_scale;
    float limit_depth[erode_limits]; // strictly increasing
    float limit_first[erode_limits];
    float limit_second[erode_limits];
    float project_to_ground;
    int limit_count;
};

struct SurfaceType {
    char name[surface_name_length + 1];
    // As written in the file ("@dirt.png"); the transition code is read from it.
    char texture_name[surface_texture_name_length + 1];
    unsigned texture; // ground texture; 0 without GL
    int transition;   // (a << 16) | (b << 8) | corner mask, or -256
    FrictionPoint friction[curve_points];
    RollResistPoint roll_resist[curve_points];
    RoostType roost[roost_types];
    ErosionParams erosion;
};

struct RollResistance {
    float first;
    float second;
};

void default_roost(RoostType *r);
void default_erosion(ErosionParams *e);
// The two limits (0, 1, 1) and (1, 0, 0) of a block that names none.
void default_erode_limits(ErosionParams *e);
// A surface as a block of "tileinfo" starts: one friction point (1, 1), one
// rolling-resistance point (5, 15, 1), no roost, default erosion.
void default_surface(SurfaceType *s);

// Friction coefficient at slip speed v, interpolated in the square of the speed.
float friction_at(const SurfaceType &s, float v);
// Both rolling-resistance values at speed v, interpolated linearly.
RollResistance roll_resist_at(const SurfaceType &s, float v);

// The surface number of the tile under world point (x, z); points outside the
// field take the nearest border tile. The terrain must have surfaces.
int surface_index_at(const Terrain &t, float x, float z);
const SurfaceType &surface_at(const Terrain &t, float x, float z);

// Fills every surface's transition code from the texture file names.
void compute_transition_codes(SurfaceType *surfaces, int count);
int transition_code(const SurfaceType *surfaces, int count, int index);
