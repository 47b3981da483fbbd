// The client's handling of what the server sends, without a socket: the
// datagrams it would send are recorded, the race has a local rider in slot
// 0 and remote riders in slots 1 and 2 on a three-gate layout.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "core/setup.h"
#include "net/client.h"
#include "race/race.h"
#include "replay/history.h"
#include "sim/bike.h"
#include "sim/erosion.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"
#include "track/track_load.h"

namespace
{
// Loopback addresses on one port that differ in their last number: the fixture uses 1 for the
// server, and 2 serves as a stranger.
NetAddress address(int last)
{
    NetAddress a{};
    a.in.sin_family = AF_INET;
    a.in.sin_addr.s_addr = htonl(0x7f000000 + last);
    a.in.sin_port = htons(19800);
    return a;
}

// Runs the client in the middle of race 1 without a network. Messages built by a test are encoded
// as the server would and handed to client_receive; network_step does the periodic work. Whatever
// the client sends is decoded into sent, and lines for the player land in shown. Time is the clock
// member, so a test passes a timeout by adding to it.
class Client : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The physics world has to exist before the bikes are created and is destroyed after them
        // in TearDown.
        create_physics_world();
        parse_timing_gates("checkpoints:\n"
                           "30 [0 0 0] [0 0 -1]\n"
                           "30 [0 0 -100] [0 0 -1]\n"
                           "30 [0 0 -200] [0 0 -1]\n"
                           "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
        race_seams = {};
        race_seams.state_age_ticks = remote_state_age;
        reset_histories();
        for (int s = 0; s < 3; s++) {
            race.slots[s].bike = create_bike(default_bike, s, "1", nullptr, nullptr, nullptr, nullptr);
            race.slots[s].kind = s == 0 ? slot_local : slot_replayed;
            race.slots[s].gates = {};
        }
        race.online = true;
        race.local_slot = 0;
        race.start_gate = 0;
        race.tick = 100;
        race.start_tick = 500;
        race.race_laps = race.extra_laps = 2;
        race.results_final = false;
        // Comes before the fields below are filled in, since it would wipe them.
        reset_connection();
        connection.texts.clear();
        connection.hooks = {};
        connection.hooks.now = [this] { return clock; };
        connection.hooks.show = [this](const std::string &line) { shown.push_back(line); };
        connection.server = address(1);
        connection.state = conn_racing;
        connection.slot = 0;
        connection.race = 1;
        connection.race_known = true;
        connection.start_gate = 0;
        // Starts the silence timeout from the test's own clock; otherwise the first step could
        // already give up on the server.
        connection.last_heard = clock;
        // Decoding here also checks that the client's datagrams are well formed. The lambda
        // returns nothing, as the ASSERT macros require.
        client_send_seam = [this](const uint8_t *bytes, int n) {
            Message m;
            ASSERT_TRUE(decode_client_message(bytes, n, &m));
            sent.push_back(m);
        };
    }
    void TearDown() override
    {
        // The seam and the hooks capture this fixture, so they must not outlive it.
        client_send_seam = nullptr;
        reset_connection();
        for (int s = 0; s < 3; s++) {
            destroy_bike(race.slots[s].bike);
            free_gate_progress(&race.slots[s].gates);
            race.slots[s] = {};
        }
        race = {};
        free_timing_gates();
        destroy_physics_world();
    }
    void receive(const Message &m, int from = 1)
    {
        uint8_t bytes[max_datagram];
        int n = encode_server_message(m, bytes);
        ASSERT_GT(n, 0);
        client_receive(bytes, n, address(from));
    }
    Message states(int server_tick, std::vector<StateEntry> entries)
    {
        Message m{};
        m.type = sm_states;
        m.race = 1;
        m.server_tick = server_tick;
        m.entries = entries;
        return m;
    }
    Message reliable(uint32_t sequence, const ReliableItem &item)
    {
        Message m{};
        m.type = sm_reliable;
        m.sequence = sequence;
        m.item = item;
        return m;
    }
    double clock = 100;
    std::vector<std::string> shown;
    std::vector<Message> sent;
};

RiderState state_byte(int b)
{
    RiderState s{};
    s.bytes[0] = static_cast<uint8_t>(b);
    return s;
}
} // namespace

// Age is judged for each slot by the tick of the state, not of the packet. The second packet is
// newer, yet its state for slot 1 is from tick 890, before 900, and is dropped; slot 2's state in
// the same packet is taken.
TEST_F(Client, AStateOlderThanTheLastOneOfItsSlotIsIgnored)
{
    receive(states(1000, {{1, 5, 900, state_byte(1)}}));
    receive(states(1004, {{1, 5, 890, state_byte(2)}, {2, 5, 895, state_byte(3)}}));
    EXPECT_EQ(history_newest_tick(1), 900);
    EXPECT_EQ(history_newest_tick(2), 895);
    EXPECT_EQ(connection.riders[1].last_state_tick, 900);
}

// Receiving notes the newest server tick, and the next network_step sets the race clock from it.
// After that first jump a later tick such as 5000 still updates latest_server_tick but leaves
// race.tick alone.
TEST_F(Client, TheRaceClockJumpsToTheServerOnlyOncePerRace)
{
    // States that waited in the socket: the newest of the pass counts.
    receive(states(1000, {}));
    receive(states(1500, {}));
    network_step();
    EXPECT_EQ(race.tick, 1500);
    race.tick = 1501;
    receive(states(5000, {}));
    network_step();
    EXPECT_EQ(race.tick, 1501);
    EXPECT_EQ(connection.latest_server_tick, 5000);
}

// The header takes 17 bytes and an entry 47, so two entries make 111. With 110 bytes the second
// entry has 46 left and is dropped, while the complete first one is still used.
TEST_F(Client, AStatesPacketOneByteShortYieldsOneStateAndSaysSo)
{
    Message m = states(1000, {{1, 0, 900, state_byte(1)}, {2, 0, 900, state_byte(2)}});
    uint8_t bytes[max_datagram];
    int n = encode_server_message(m, bytes);
    ASSERT_EQ(n, 17 + 47 * 2);
    client_receive(bytes, n - 1, address(1));
    EXPECT_EQ(history_newest_tick(1), 900);
    EXPECT_EQ(history_newest_tick(2), history_no_tick);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "State packet too small"), shown.end());
}

// Items are taken in sequence order, so "second" waits until packet 0 arrives. A repeated packet
// suggests that its acknowledgement was lost, so it is acknowledged again without its text being
// added twice; the three arrivals give three acknowledgements.
TEST_F(Client, ADuplicateReliablePacketIsAcknowledgedAgainButTakenOnce)
{
    receive(reliable(1, {item_text, 0, "second", {}, {}}));
    EXPECT_TRUE(connection.texts.empty()); // held until 0 comes
    receive(reliable(0, {item_text, 0, "first", {}, {}}));
    receive(reliable(0, {item_text, 0, "first", {}, {}}));
    EXPECT_EQ(connection.texts, (std::vector<std::string>{"first", "second"}));
    int acks = 0;
    for (const Message &m : sent)
        acks += m.type == cm_acknowledge;
    EXPECT_EQ(acks, 3);
}

// A passage is slot, position in the gate sequence and time, and moves the rider to the position
// after it. Slot 2 reports position 1 without position 0, so it ends at 2 with the missed gate
// marked -1. The entry for slot 0 changes nothing, because the client keeps the local rider's
// progress itself.
TEST_F(Client, GatePassagesOfOthersMoveTheirSequenceButNeverTheLocalRiders)
{
    receive(reliable(0, {item_gates, 1, "", {{1, 0, 600}, {0, 2, 700}, {2, 1, 650}}, {}}));
    EXPECT_EQ(race.slots[1].gates.position, 1);
    EXPECT_EQ(gate_time(race.slots[1].gates, 0), 600);
    EXPECT_EQ(race.slots[2].gates.position, 2);
    EXPECT_EQ(gate_time(race.slots[2].gates, 0), -1); // skipped
    EXPECT_EQ(race.slots[0].gates.position, 0);
    // Another race's passages are not taken.
    receive(reliable(1, {item_gates, 9, "", {{1, 1, 800}}, {}}));
    EXPECT_EQ(race.slots[1].gates.position, 1);
    // Nor one implausibly far ahead.
    receive(reliable(2, {item_gates, 1, "", {{1, 500000, 800}}, {}}));
    EXPECT_EQ(race.slots[1].gates.position, 1);
}

// Not even an acknowledgement goes back to a stranger.
TEST_F(Client, DatagramsFromAnyoneButTheServerAreNotHeard)
{
    receive(states(1000, {{1, 0, 900, state_byte(1)}}), 2);
    receive(reliable(0, {item_text, 0, "forged", {}, {}}), 2);
    EXPECT_EQ(history_newest_tick(1), history_no_tick);
    EXPECT_TRUE(connection.texts.empty());
    EXPECT_TRUE(sent.empty());
}

// Infos carry a rising index and the client remembers the last one taken. After 2, the info with
// index 1 is old and leaves rider 1 unknown. The first info taken also moves the connection on
// from conn_track_known.
TEST_F(Client, ARiderInfoAtOrBelowTheLastTakenIsIgnored)
{
    connection.state = conn_track_known;
    Message m{};
    m.type = sm_rider_info;
    m.race = 1;
    m.index = 2;
    m.text = "yz250f(2017)\n22\nBo";
    receive(m);
    EXPECT_EQ(connection.rider_info_index, 2);
    m.index = 1;
    m.text = "yz250f(2017)\n11\nAl";
    receive(m);
    EXPECT_FALSE(connection.riders[1].known);
    EXPECT_EQ(connection.riders[2].info.number, "22");
    EXPECT_EQ(connection.state, conn_riders_arriving);
}

// The commands use the sequence numbers 0 to 7 without a gap, since a missing number would hold
// back those after it. The first number of an erode command is the race, so "erode 7 100" does not
// apply to race 1. A scale of nan is refused and the old 1.5 stays.
TEST_F(Client, ServerCommandsSetTheErodeValueOrComplain)
{
    receive(reliable(0, {item_command, 0, "erode 1 300", {}, {}}));
    EXPECT_EQ(race.erode, 300);
    receive(reliable(1, {item_command, 0, "erode 7 100", {}, {}}));
    EXPECT_EQ(race.erode, 300); // another race's
    receive(reliable(2, {item_command, 0, "erode now", {}, {}}));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Malformed erode command received"), shown.end());
    receive(reliable(3, {item_command, 0, "senddenied", {}, {}}));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Send file denied"), shown.end());
    receive(reliable(4, {item_command, 0, "off_course_bias 20", {}, {}}));
    receive(reliable(5, {item_command, 0, "off_course_scale nan", {}, {}}));
    EXPECT_EQ(lapped_rule.bias, 20);
    EXPECT_EQ(lapped_rule.scale, 1.5);
    race.slots[0].bike->aids |= aid_arcade;
    receive(reliable(6, {item_command, 0, "no_arcade", {}, {}}));
    EXPECT_FALSE(race.slots[0].bike->aids & aid_arcade);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Arcade physics disabled"), shown.end());
    // It holds for the connection: switched on again, it goes off at the next step.
    race.slots[0].bike->aids |= aid_arcade;
    network_step();
    EXPECT_FALSE(race.slots[0].bike->aids & aid_arcade);
    // The list is read slot by slot: x is no number and repeats the 128 before it, 999999 is cut
    // to the upper limit and -5 is raised to 0. Slots past the end of the list repeat its last
    // value, here 0.
    receive(reliable(7, {item_command, 0, "knockout 128 x 999999 -5", {}, {}}));
    EXPECT_EQ(crash_extra_delay[0], 128);
    EXPECT_EQ(crash_extra_delay[1], 128); // repeats the previous one
    EXPECT_EQ(crash_extra_delay[2], 460800);
    EXPECT_EQ(crash_extra_delay[3], 0);
    EXPECT_EQ(crash_extra_delay[15], 0);
    // The lapped rule and the crash delays live outside the connection, so the reset has to put
    // them back for the next server.
    reset_connection();
    EXPECT_EQ(lapped_rule.bias, 10); // back with the connection
    EXPECT_EQ(crash_extra_delay[0], 0);
}

// Giving up takes two timeouts. Silence moves the client to conn_leaving, and once the leaving
// time has passed too, the slot and the target are dropped.
TEST_F(Client, ASilentServerIsGivenUpAndTheLeavingEnds)
{
    clock += server_silence_seconds + 1;
    network_step();
    EXPECT_EQ(connection.state, conn_leaving);
    clock += leaving_seconds + 1;
    network_step();
    EXPECT_EQ(connection.slot, no_slot);
    EXPECT_TRUE(connection.target.empty());
}

// Both steps run at tick 604, a multiple of four, so a state goes out in each of them. The gate
// passage travels as a reliable item, queued once, and the second step does not send it again.
TEST_F(Client, TheLocalRidersGatePassageIsReportedOnceAndItsStateEveryFourthTick)
{
    stamp_gate_passage(&race.slots[0].gates, 0, 600);
    race.tick = 604;
    network_step();
    network_step();
    int gates = 0, state_messages = 0;
    for (const Message &m : sent) {
        state_messages += m.type == cm_state;
        if (m.type == cm_reliable && m.item.type == item_gates) {
            gates++;
            EXPECT_EQ(m.item.passages[0].position, 0);
            EXPECT_EQ(m.item.passages[0].time, 600);
        }
    }
    EXPECT_EQ(gates, 1);
    EXPECT_EQ(state_messages, 2);
}

// The change stays pending while the hook reports that the player is choosing. The first step
// after that sends the info, and the step after it does not repeat it.
TEST_F(Client, AChangedRiderInfoWaitsWhileThePlayerIsStillChoosing)
{
    bool choosing = true;
    connection.hooks.hold_rider_info = [&choosing] { return choosing; };
    connection.hooks.local_info = [] { return RiderInfo{default_bike, "", "", "", "", "7", "Bo"}; };
    connection.rider_info_changed = true;
    auto infos_sent = [this] {
        int n = 0;
        for (const Message &m : sent)
            n += m.type == cm_reliable && m.item.type == item_rider_info;
        return n;
    };
    network_step();
    EXPECT_EQ(infos_sent(), 0);
    choosing = false;
    network_step();
    network_step();
    EXPECT_EQ(infos_sent(), 1);
}

// Riders joining one after another renew the race each time: a client that
// was already asking into race 2 when race 3 was opened must follow race 3,
// or it asks for a race the server no longer answers and never rides.
TEST_F(Client, ARestartWhileAskingIntoAnOlderRaceFollowsTheNewest)
{
    Message r{};
    r.type = sm_restart;
    r.race = 2;
    receive(r);
    ASSERT_EQ(connection.state, conn_restart);
    r.race = 3;
    receive(r);
    EXPECT_EQ(connection.race, 3u);
    // Drops requests made for race 2, so that the last message seen below comes from this step.
    sent.clear();
    network_step();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().type, cm_restart);
    EXPECT_EQ(sent.back().race, 3u);
    r.race = 2; // a late copy of the older one changes nothing
    receive(r);
    EXPECT_EQ(connection.race, 3u);
}

// At the end of a race with ruts the server sends the hash of its ground:
// what is still queued here is dug first, then the grounds are compared, and
// only a difference is shown to the player.
TEST_F(Client, TheServersRutsCheckDigsWhatIsQueuedAndComparesTheGround)
{
    init_terrain(&terrain, 4, 2.0f);
    current_track.dir = "test";
    race.erode = 1024;
    ErosionEvent rut{32, 32, 1, 0, 15};
    uint8_t bytes[erosion_packet_max];
    int n = encode_erosion_packet(&rut, 1, terrain.world_size, bytes);
    // The ground the server will have: the same packet dug into a copy.
    unpack_erosion_packet(terrain, bytes, n);
    apply_all_erosion(terrain, 1);
    uint32_t server_ground = terrain_heights_hash(terrain);
    // Puts the undug ground back, so the client has to dig the rut itself to reach the server's
    // hash.
    restore_loaded_heights(terrain);
    receive(reliable(0, {item_erosion, 1, "", {}, std::vector<uint8_t>(bytes, bytes + n)}));
    ASSERT_EQ(erosion_queue.count, 1) << "queued, not yet dug";
    char line[64];
    snprintf(line, sizeof line, "ruts_hash 1 %08x", server_ground);
    // The hash matches only if the queued rut is dug before the comparison. A match shows nothing
    // to the player.
    receive(reliable(1, {item_command, 0, line, {}, {}}));
    EXPECT_EQ(connection.ruts_checked_race, 1u);
    EXPECT_TRUE(connection.ruts_in_step);
    EXPECT_TRUE(shown.empty());
    receive(reliable(2, {item_command, 0, "ruts_hash 1 00000000", {}, {}}));
    EXPECT_FALSE(connection.ruts_in_step);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Ruts out of step with the server", 0), 0u) << shown[0];
    // Terrain, track directory and erosion queue are globals that TearDown does not reset, so the
    // test clears them itself.
    current_track.dir.clear();
    free_terrain_arrays(&terrain);
    terrain = {};
    clear_erosion_queue();
}

// Several reliable packets travel at once, so that a rider's gate passage is
// not held up a round trip per rut packet queued before it.
TEST_F(Client, SeveralReliablePacketsAreInFlightAtOnce)
{
    // Six items meet a window of four, so the last two stay queued. Nothing has been acknowledged
    // that would let them follow.
    for (int i = 0; i < 6; i++)
        ASSERT_TRUE(send_reliable({item_text, 0, "line " + std::to_string(i), {}, {}}));
    sent.clear();
    network_step();
    int reliable = 0;
    for (const Message &m : sent)
        reliable += m.type == cm_reliable;
    EXPECT_EQ(reliable, 4) << "the first four, not the head alone";
}
