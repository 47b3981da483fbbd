#include "sim/pack_collision.h"

#include "sim/bike.h"
#include "sim/scenery_collision.h"
#include "track/terrain.h"

void clear_pack(BikePack *pack)
{
    pack->order.clear();
    pack->speeds.clear();
}

// An insertion by speed taken once: no comparator recomputing speeds and no
// buffer for a merge; equal speeds keep the order listed.
void list_in_pack(BikePack *pack, Bike *bike)
{
    std::vector<Bike *> &order = pack->order;
    std::vector<float> &speeds = pack->speeds;
    float speed = bike_speed(bike);
    size_t i = order.size();
    order.push_back(bike);
    speeds.push_back(speed);
    for (; i > 0 && speeds[i - 1] < speed; i--) {
        order[i] = order[i - 1];
        speeds[i] = speeds[i - 1];
    }
    order[i] = bike;
    speeds[i] = speed;
}

void add_to_pack(BikePack *pack, Bike *bike, int tick)
{
    collision_pass(bike, terrain);
    collide_with_scenery(bike, tick);
    list_in_pack(pack, bike);
}

void collide_pack_pairs(BikePack *pack)
{
    const std::vector<Bike *> &order = pack->order;
    // Nothing moves while bikes are collided, so each bike's parts, taken
    // once, hold for all of its pairs.
    std::vector<BikeParts> &parts = pack->parts;
    parts.resize(order.size());
    for (size_t i = 0; i < order.size(); i++)
        take_parts(order[i], bike_bounds(order[i]), &parts[i]);
    for (size_t i = 0; i < order.size(); i++)
        for (size_t j = i + 1; j < order.size(); j++) {
            Vec3 gap = parts[i].pose[body_frame].position - parts[j].pose[body_frame].position;
            if (length_squared(gap) < pack_pair_reach * pack_pair_reach)
                parts_against_parts(&parts[i], &parts[j], 0);
        }
}
