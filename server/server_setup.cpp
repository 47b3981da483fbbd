// Options, game data and track for the server, and its shutdown.
#include "server/server_setup.h"

#include <cstring>
#include <vector>

#include "core/datafile.h"
#include "race/race.h"
#include "server/server_settings.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

// Works in two passes over the same name and value pairs. In "--laps 5 --config club.cfg" the
// first pass applies the file and the second then sets laps to 5, whatever the file said. A bad
// line in the file is only logged, but a bad option on the command line ends the parse.
bool parse_server_arguments(int argc, const char *const *argv, ServerConfig *c, std::string *error)
{
    // The settings file first, wherever --config stands: the command line overrides it.
    for (int i = 1; i + 1 < argc; i += 2) {
        // Stepping by pairs looks at option names only, so a value that happens to read "--config"
        // is not taken for the option. With several files, the later one overrides the earlier.
        if (std::string(argv[i]) != "--config")
            continue;
        std::vector<std::string> problems;
        if (!read_server_settings(argv[i + 1], c, &problems)) {
            *error = std::string("Can't read settings file ") + argv[i + 1];
            return false;
        }
        for (const std::string &p : problems)
            server_log("Settings file %s %s (skipped)", argv[i + 1], p.c_str());
    }
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            *error = "Missing value for " + a;
            return false;
        }
        const char *v = argv[++i];
        if (a == "--config")
            continue;
        if (a.rfind("--", 0) != 0) {
            *error = "Unknown option " + a;
            return false;
        }
        if (!apply_server_option(a.substr(2), v, c, error)) {
            if (error->rfind("Unknown setting", 0) == 0)
                *error = "Unknown option " + a;
            return false;
        }
    }
    // Tested only after both passes, because either source may have set the limits.
    if (c->minutes == 0 && c->laps == 0) {
        *error = "A race needs laps or minutes";
        return false;
    }
    return true;
}

bool load_server_track()
{
    file_list();
    if (scan_tracks() < 1) {
        server_log("No tracks in the game data");
        return false;
    }
    // dirs[0] exists here because scan_tracks has just reported at least one track.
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
    // The directory and hash are recorded only after load_track succeeds, so a failed load leaves
    // both as they were.
    memcpy(server.hash, track_hash(), hash_bytes);
    server_log("Serving track %s", dir.c_str());
    return true;
}

void stop_server()
{
    for (int s = 0; s < slot_count; s++) {
        ServerClient &c = server.clients[s];
        if (c.phase == phase_free)
            continue;
        // The goodbye has to go out before the slot is cleared and the socket closed below.
        Message m{};
        m.type = sm_disconnected;
        send_to_client(s, m);
        c = ServerClient{};
    }
    close_socket(server.socket);
    server.socket = -1;
    free_fake_link(&server.link);
    // Bikes hold bodies and joints in the physics world, so they go before the world does.
    destroy_race_bikes();
    for (RaceSlot &s : race.slots)
        free_gate_progress(&s.gates);
    unload_track();
    destroy_physics_world();
    free_index();
}
