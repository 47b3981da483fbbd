// Datagrams from up to four peers at the server, with the clock moving in
// between: whatever arrives, the server neither crashes nor lets a rider's
// gate sequence or its client table run out of bounds.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>

#include "fuzz/net_records.h"
#include "race/race.h"
#include "server/server.h"
#include "sim/world.h"
#include "track/gates.h"

static NetAddress peer(int i)
{
    NetAddress a{};
    a.in.sin_family = AF_INET;
    a.in.sin_addr.s_addr = htonl(0x0a000001 + i);
    a.in.sin_port = htons(static_cast<uint16_t>(1000 + i));
    return a;
}

static void set_up_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    create_physics_world();
    parse_timing_gates("checkpoints:\n"
                       "30 [0 0 0] [0 0 -1]\n"
                       "30 [0 0 -100] [0 0 -1]\n"
                       "30 [0 0 -200] [0 0 -1]\n"
                       "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    ServerConfig config;
    config.max_riders = 4;
    config.warmup = 2;
    config.pause = 1;
    config.laps = 1;
    config.erode = 100;
    config.track = "fuzz";
    start_server(config);
    server.quiet = true;
    server.track_dir = "fuzz";
    server.send = [](const uint8_t *bytes, int n, const NetAddress &) {
        if (n <= 0 || n > max_datagram || !bytes)
            abort();
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up_once();
    for (ServerClient &c : server.clients)
        c = ServerClient{};
    server.clock = 0;
    server.tick = 0;
    server.last_second = 0;
    server.race_id = 0;
    open_next_race();
    double clock = 0;
    for_each_record(data, size, [&](int selector, const uint8_t *bytes, int n) {
        server_receive(bytes, n, peer(selector & 3));
        // Known nonces, so that seeds can speak for a slot.
        for (ServerClient &c : server.clients)
            c.nonce = 0;
        clock += selector & 4 ? 1.0 : 0.05;
        server_advance(clock);
    });
    for (int s = 0; s < slot_count; s++) {
        const GateProgress &g = race.slots[s].gates;
        if (g.position < 0 || g.position > g.time_count || g.time_count > g.time_capacity)
            abort();
        if (server.clients[s].phase != phase_free && s >= server.config.max_riders)
            abort();
        if (server.clients[s].out.packets.size() > static_cast<size_t>(max_outgoing_reliable))
            abort();
    }
    return 0;
}
