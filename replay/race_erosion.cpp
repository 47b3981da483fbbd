#include "replay/race_erosion.h"

#include "race/race.h"
#include "replay/demo.h"
#include "sim/bike.h"
#include "sim/erosion.h"
#include "sim/step_body.h"
#include "track/terrain.h"

namespace
{
// Offline the packet is ours alone: recorded, then dug at once. Online it
// goes to the server, which sends it back to every client; until the network
// client takes over the seam, online packets are dropped.
void emit_offline(const uint8_t *bytes, int length)
{
    if (race.online)
        return;
    write_demo_block(demo_block_erosion, race.tick, bytes, length);
    unpack_erosion_packet(terrain, bytes, length);
}

bool feeds_erosion(const RaceSlot &s)
{
    return s.bike && (s.kind == slot_local || s.kind == slot_robot);
}
} // namespace

void race_erosion(int erode)
{
    if (!race.online || !race_warmup())
        for (RaceSlot &s : race.slots)
            if (feeds_erosion(s)) {
                erosion_feed_wheel(s.bike, wheel_front, race.tick, terrain);
                erosion_feed_wheel(s.bike, wheel_rear, race.tick, terrain);
            }
    float centre[2];
    Bike *local = slot_bike(race.local_slot);
    if (local) {
        Vec3 p = body_position(local->bodies[body_frame]);
        centre[0] = static_cast<float>(p.x);
        centre[1] = static_cast<float>(p.z);
    }
    // Only the erosion may change the ground during a race.
    int lock = terrain.change_lock;
    terrain.change_lock = 0;
    apply_erosion(terrain, local ? centre : nullptr, static_cast<float>(erode) / 1024, race.tick);
    terrain.change_lock = lock;
}

void init_erosion()
{
    erosion_seams.emit_packet = emit_offline;
}
