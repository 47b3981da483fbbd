// The one race and what every layer above asks of it: the slots' bikes, a
// gate crossed, and the clock the bike step reads.
#include "race/race.h"
#include "sim/bike.h"
#include "sim/rider.h"

Race race;
std::mt19937 race_random;
RaceSeams race_seams;

int race_gate_crossing(int slot, float x, float z)
{
    int g = update_gate_crossing(&race.slots[slot].gates, x, z, race.tick);
    if (g < 0)
        return -1;
    if (is_lap_end(g))
        finish_at_lap_end(slot);
    update_standings();
    return g;
}

bool slot_has_bike(int slot)
{
    return slot >= 0 && slot < slot_count && race.slots[slot].bike;
}

Bike *slot_bike(int slot)
{
    return slot >= 0 && slot < slot_count ? race.slots[slot].bike : nullptr;
}

namespace
{
bool race_running()
{
    return race.tick >= race.start_tick;
}

int bike_gate_position(const Bike *bike)
{
    return bike->slot >= 0 && bike->slot < slot_count ? race.slots[bike->slot].gates.position : 0;
}

bool bike_finished(Bike *bike)
{
    return bike->slot >= 0 && bike->slot < slot_count && race.slots[bike->slot].bike == bike && is_finished(bike->slot);
}
} // namespace

void install_race_clock()
{
    seams.race_tick_count = [] { return race.tick; };
    seams.race_start_tick = [] { return race.start_tick; };
    rider_race_seams.race_running = race_running;
    rider_race_seams.gate_position = bike_gate_position;
    rider_race_seams.finished = bike_finished;
}
