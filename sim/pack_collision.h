// The bikes of one tick collided together, in the one order the race, the
// scripted ride and their demos and hashes rely on: each bike with the ground
// and the scenery as it is listed, then every pair near enough, fastest
// first. Kept between ticks to spare an allocation per tick.
#pragma once

#include <vector>

#include "sim/collision.h"

struct Bike;

struct BikePack {
    std::vector<Bike *> order; // fastest first; equal speeds keep the order listed
    std::vector<float> speeds;
    std::vector<BikeParts> parts;
};

// Frames this far apart (ft) cannot touch: their pair is not tested.
inline constexpr double pack_pair_reach = 20;

void clear_pack(BikePack *pack);
// Lists the bike in its place by speed, without colliding it.
void list_in_pack(BikePack *pack, Bike *bike);
// Collides the bike with the ground and the scenery (statue hits stamped
// with the tick) and lists it.
void add_to_pack(BikePack *pack, Bike *bike, int tick);
// Every pair of listed bikes whose frames are within reach, fastest first.
void collide_pack_pairs(BikePack *pack);
