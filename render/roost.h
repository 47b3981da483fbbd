// Roost: the dirt and spray that spinning wheels throw up. A fixed pool of
// particles, each carried by one of the first billboards of the track, thrown
// every tick from each wheel's ground contact by the roost types of the surface
// under it, moved with drag and gravity, fading and growing, and dropped when
// it falls back below the ground. No allocation while racing.
//
// Lifetime: the pool and its billboards are made with each track
// (create_roost_billboards, through the track-load seam) and emptied with it.
#pragma once

#include <random>

struct Bike;
struct RoostType;
struct Terrain;

inline constexpr int roost_pool_size = 2000;

struct RoostNode {
    float position[3];
    float velocity[3];
    int billboard;
    const RoostType *type; // the surface's roost type it was thrown by
    int next;              // next node of the free or active list, -1 at the end
};

struct RoostPool {
    RoostNode nodes[roost_pool_size];
    int size;   // nodes that have a billboard
    int free;   // first free node, -1 when none
    int active; // first active node, -1 when none
    int active_count;
};
extern RoostPool roost;

// What one wheel gives the emission: its contact and its body's motion.
struct WheelRoost {
    float point[3];            // ground contact
    float normal[3];           // ground normal there
    float slip[3];             // the wheel's velocity at the contact point
    float centre[3];           // wheel body position
    float velocity[3];         // wheel body linear velocity
    float angular_velocity[3]; // radians per second
    float axle[3];             // unit
    float angle_limit;         // largest spray angle: pi/8 rear, 2 pi front
};

// Empties the pool and gives each node a hidden billboard at the start of the
// billboard list (call before the track's own billboards are added).
void create_roost_billboards();
// Particles each roost type of a wheel may throw this tick, from the roost
// density in percent (1000 = 10 per type).
int roost_budget(int density, std::mt19937 &random);
// Throws the particles of one wheel over a surface; returns how many were made.
int emit_wheel_roost(const WheelRoost &w, const RoostType *types, int type_count, int tick, int budget,
                     std::mt19937 &random);
// Every bike with a bike in its slot, rear wheel then front wheel.
void spawn_roost(int tick);
// One tick of motion; particles falling below the ground of t return to the pool.
void move_roost(const Terrain &t);
// Fills the race's roost seams and the track's billboard seam.
void install_roost();
