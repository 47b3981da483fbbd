// Options, game data and track for the server, and its shutdown.
#include "server/server_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "race/race.h"
#include "sim/world.h"
#include "track/catalogue.h"
#include "track/track_load.h"

namespace
{
bool read_int(const char *text, int low, int high, int *out)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high)
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool read_real(const char *text, double high, double *out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < 0 || v > high)
        return false;
    *out = v;
    return true;
}
} // namespace

bool parse_server_arguments(int argc, const char *const *argv, ServerConfig *c, std::string *error)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            *error = "Missing value for " + a;
            return false;
        }
        const char *v = argv[++i];
        bool ok = true;
        int lag_ms = 0;
        if (a == "--track")
            c->track = v;
        else if (a == "--laps")
            ok = read_int(v, 0, 1000, &c->laps);
        else if (a == "--minutes")
            ok = read_int(v, 0, 24 * 60, &c->minutes);
        else if (a == "--port")
            ok = read_int(v, 1, 65535, &c->port);
        else if (a == "--password")
            c->password = v;
        else if (a == "--max-riders")
            ok = read_int(v, 1, slot_count, &c->max_riders);
        else if (a == "--erode") {
            // The game's strength (0-100), sent as the race's setting in 1/1024ths.
            double strength = 0;
            ok = read_real(v, 100, &strength);
            c->erode = static_cast<int>(std::floor(strength * 1024));
        }
        else if (a == "--warmup")
            ok = read_real(v, 3600, &c->warmup);
        else if (a == "--pause")
            ok = read_real(v, 3600, &c->pause);
        else if (a == "--timeout")
            ok = read_real(v, 3600, &c->timeout) && c->timeout >= 1;
        else if (a == "--home")
            c->home = v;
        else if (a == "--fake-lag")
            ok = read_int(v, 0, 1000000, &lag_ms), c->fake_lag = std::min(lag_ms * 0.001, 1.0);
        else if (a == "--fake-loss")
            ok = read_int(v, 0, 100, &c->fake_loss);
        else {
            *error = "Unknown option " + a;
            return false;
        }
        if (!ok) {
            *error = "Bad value for " + a + ": " + v;
            return false;
        }
    }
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

void stop_server()
{
    for (int s = 0; s < slot_count; s++) {
        ServerClient &c = server.clients[s];
        if (c.phase == phase_free)
            continue;
        Message m{};
        m.type = sm_disconnected;
        send_to_client(s, m);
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
