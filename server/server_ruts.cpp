// The server's own copy of the race's ruts. Riders dig only what the server
// sends back, in the order it sends it, so digging the same packets into the
// server's ground gives the ground every rider should have at the end; the
// hash of it lets each rider find out whether his ruts stayed in step.
#include <cstdio>

#include "race/race.h"
#include "server/server.h"
#include "sim/erosion.h"
#include "track/terrain.h"

namespace
{
float rut_strength()
{
    return static_cast<float>(server.config.erode) / 1024;
}
} // namespace

void record_ruts(const std::vector<uint8_t> &packet)
{
    if (!terrain.heights)
        return;
    int lock = terrain.change_lock;
    terrain.change_lock = 0;
    unpack_erosion_packet(terrain, packet.data(), static_cast<int>(packet.size()));
    apply_all_erosion(terrain, rut_strength());
    terrain.change_lock = lock;
    server.ruts_packets++;
}

void send_ruts_check()
{
    if (server.config.erode <= 0 || !terrain.heights)
        return;
    uint32_t hash = terrain_heights_hash(terrain);
    server_log("Race %u ruts: %d packets, ground %08x", server.race_id, server.ruts_packets, hash);
    char line[64];
    snprintf(line, sizeof line, "ruts_hash %u %08x", server.race_id, hash);
    for (int s = 0; s < slot_count; s++) {
        const ServerClient &c = server.clients[s];
        if (c.phase >= phase_placed && c.race == server.race_id)
            queue_to_client(s, {item_command, 0, line, {}, {}});
    }
}

void fresh_ground_for_race()
{
    server.ruts_packets = 0;
    clear_erosion_queue();
    if (terrain.heights && (terrain.change_flags & terrain_changed_since_load))
        restore_loaded_heights(terrain);
}
