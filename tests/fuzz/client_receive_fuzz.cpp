// Datagrams from the server and from a stranger at a client in any state of
// its connection: nothing crashes, the stranger is never heard, and remote
// riders' gate sequences stay within bounds.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>

#include "core/setup.h"
#include "fuzz/net_records.h"
#include "net/client.h"
#include "race/race.h"
#include "replay/history.h"
#include "sim/bike.h"
#include "sim/world.h"
#include "track/gates.h"

static NetAddress peer(int i)
{
    NetAddress a{};
    a.in.sin_family = AF_INET;
    a.in.sin_addr.s_addr = htonl(0x0a000001 + i);
    a.in.sin_port = htons(static_cast<uint16_t>(19800 + i));
    return a;
}

static double fake_clock = 0;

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
    client_send_seam = [](const uint8_t *bytes, int n) {
        if (n <= 0 || n > max_datagram || !bytes)
            abort();
    };
    connection.hooks.now = [] { return fake_clock; };
    race_seams = {};
    race_seams.state_age_ticks = remote_state_age;
}

// A race in progress with the local rider in slot 0 and three remote ones.
static void set_up_race_slots()
{
    for (int s = 0; s < 4; s++) {
        RaceSlot &slot = race.slots[s];
        if (!slot.bike)
            slot.bike = create_bike(default_bike, s, "1", nullptr, nullptr, nullptr, nullptr);
        free_gate_progress(&slot.gates);
        slot.kind = s == 0 ? slot_local : slot_replayed;
    }
    race.online = true;
    race.local_slot = 0;
    race.start_gate = 0;
    race.tick = 1000;
    race.start_tick = 500;
    race.race_laps = race.extra_laps = 2;
    race.results_final = false;
    reset_histories();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up_once();
    if (size < 1)
        return 0;
    static const int states[] = {conn_hello, conn_introduced, conn_track_known, conn_riders_arriving,
                                 conn_placed, conn_racing, conn_restart, conn_leaving};
    reset_connection();
    set_up_race_slots();
    fake_clock = 100;
    connection.server = peer(0);
    connection.state = states[data[0] & 7];
    connection.slot = 0;
    connection.race = 1;
    connection.race_known = true;
    connection.start_gate = 0;
    connection.last_heard = fake_clock;
    for (int s = 1; s < 4; s++)
        connection.riders[s] = {true, {default_bike, "", "", "", "", "2", "x"}, -1, 0};
    for_each_record(data + 1, size - 1, [&](int selector, const uint8_t *bytes, int n) {
        int state = connection.state;
        client_receive(bytes, n, peer(selector & 1));
        if ((selector & 1) && connection.state != state)
            abort(); // a stranger changed the connection
        fake_clock += selector & 4 ? 1.0 : 0.01;
        // The race set-up needs the game data, which the fuzz target lacks;
        // past it, the slots are put back for the next datagrams.
        if (!race.slots[0].bike)
            set_up_race_slots();
        network_step();
    });
    for (int s = 0; s < slot_count; s++) {
        const GateProgress &g = race.slots[s].gates;
        if (g.position < 0 || g.position > g.time_count + 1 || g.time_count > g.time_capacity)
            abort();
    }
    return 0;
}
