// Game data and track for the server, and its shutdown.
#include "server/server_setup.h"

#include <cstring>
#include <vector>

#include "core/datafile.h"
#include "race/race.h"
#include "server/server_settings.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

// The track directory and hash are stored in server only after the load succeeds, so a false
// return leaves both as they were.
bool load_server_track()
{
    file_list();
    if (scan_tracks() < 1) {
        server_log("No tracks in the game data");
        return false;
    }
    // An empty config.track means the catalogue's first entry, which is why the scan's count is
    // checked before dirs[0] is read.
    std::string dir = server.config.track.empty() ? track_catalogue.dirs[0] : server.config.track;
    if (find_track(dir) < 0) {
        server_log("Can't find track '%.150s'", dir.c_str());
        return false;
    }
    select_track(dir);
    create_physics_world();
    if (!load_track(dir)) {
        server_log("Can't load track '%.150s'", dir.c_str());
        return false;
    }
    server.track_dir = dir;
    memcpy(server.hash, track_hash(), hash_bytes);
    server_log("Serving track %s", dir.c_str());
    return true;
}

// Shuts down in dependency order: clients are told while the socket is still open, and bikes go
// before the physics world that holds their bodies.
void stop_server()
{
    for (int s = 0; s < slot_count; s++) {
        ServerClient &c = server.clients[s];
        if (c.phase == phase_free)
            continue;
        Message m{};
        m.type = sm_disconnected;
        send_to_client(s, m);
        // Cleared only after the send, which finds its client by slot number.
        c = ServerClient{};
    }
    close_socket(server.socket);
    server.socket = -1;
    free_fake_link(&server.link);
    destroy_race_bikes();
    for (RaceSlot &s : race.slots)
        free_gate_progress(&s.gates);
    unload_track();
    destroy_physics_world();
    free_index();
}
