// The server's answers to scripted clients, in process: datagrams go to a
// recorder, the race runs on a three-gate layout with a fake clock.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "race/race.h"
#include "server/server.h"
#include "sim/erosion.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
// The address is a fixed base plus i, so the recorder can subtract the base and get the client's
// number back. The port differs per client as well.
NetAddress peer(int i)
{
    NetAddress a{};
    a.in.sin_family = AF_INET;
    a.in.sin_addr.s_addr = htonl(0x0a000001 + i);
    a.in.sin_port = htons(static_cast<uint16_t>(2000 + i));
    return a;
}

// Plays the clients' side by hand. Messages go straight into server_receive, time moves only
// through advance, and whatever the server sends is decoded into the inbox of the client it was
// meant for. The server, race and terrain are globals, so each test has to start from and leave
// behind a clean state.
class ServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        create_physics_world();
        // Three gates lie 100 apart along -z, and the first lap and the normal lap use the same
        // sequence, so a one-lap race ends after a handful of passages.
        parse_timing_gates("checkpoints:\n"
                           "30 [0 0 0] [0 0 -1]\n"
                           "30 [0 0 -100] [0 0 -1]\n"
                           "30 [0 0 -200] [0 0 -1]\n"
                           "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
        ServerConfig config;
        config.max_riders = 3;
        config.warmup = 10;
        config.laps = 1;
        config.password = "secret";
        // The global server outlives a test, so what the last one left is wiped before starting.
        server = Server{};
        start_server(config);
        server.quiet = true;
        server.track_dir = "test";
        // Every datagram the server sends must decode, so a badly formed one fails whichever test
        // provoked it.
        server.send = [this](const uint8_t *bytes, int n, const NetAddress &to) {
            Message m;
            ASSERT_TRUE(decode_server_message(bytes, n, &m));
            inbox[ntohl(to.in.sin_addr.s_addr) - 0x0a000001].push_back(m);
        };
        // The race is opened only once the recorder is in place, so nothing sent from here on
        // escapes the inbox.
        open_next_race();
    }
    // Bikes go before the physics world they live in, and owned memory is released before the
    // struct holding its pointers is reset.
    void TearDown() override
    {
        free_terrain_arrays(&terrain);
        terrain = {};
        clear_erosion_queue();
        destroy_race_bikes();
        // Must come before race = {}, which would overwrite the pointers and leak the progress
        // arrays.
        for (RaceSlot &s : race.slots)
            free_gate_progress(&s.gates);
        race = {};
        race_seams = {};
        free_timing_gates();
        destroy_physics_world();
    }
    // Runs synchronously: anything the server answers while handling the message is already in the
    // inbox when this returns.
    void send(int from, Message m)
    {
        uint8_t bytes[max_datagram];
        int n = encode_client_message(m, bytes);
        ASSERT_GT(n, 0);
        server_receive(bytes, n, peer(from));
    }
    // Moves the fake clock in one jump with a single server_advance call. A long jump therefore
    // means a long silence from all the clients; use ride_for to keep riders heard.
    void advance(double seconds)
    {
        clock += seconds;
        server_advance(clock);
    }
    // Hello; the welcome's slot and nonce.
    Message hello(int from, bool password = true)
    {
        Message h{};
        // The seed depends only on the client number, so a repeated hello looks like the same
        // client asking again.
        h.type = cm_hello, h.version = protocol_version, h.seed = 40 + from, h.password_given = password;
        send(from, h);
        return last(from, sm_welcome);
    }
    // Searches from the newest message back, since the inbox also keeps those of earlier races.
    // When none of that type came, it returns a default Message, which a test must not mistake for
    // a real answer.
    Message last(int from, int type)
    {
        auto &box = inbox[from];
        for (auto it = box.rbegin(); it != box.rend(); ++it)
            if (it->type == type)
                return *it;
        return Message{};
    }
    // Stamps the server's current race, even if this client hasn't moved into it yet. A test that
    // needs a late message from an older race must overwrite the race field.
    Message from_slot(int type, const Message &welcome)
    {
        Message m{};
        m.type = type, m.slot = welcome.slot, m.nonce = welcome.nonce, m.race = server.race_id;
        return m;
    }
    // Hello to placed, the way a client does it.
    Message join(int from, const char *password = "secret")
    {
        Message w = hello(from);
        Message info = from_slot(cm_client_info, w);
        // The proof mixes the password with the nonce from the welcome, so it has to be made after
        // the hello and fits this connection only.
        password_proof(password, w.nonce, info.proof);
        // Three lines: bike, number and name. Client 2, for example, rides with number 12.
        info.text = "yz250f(2017)\n" + std::to_string(10 + from) + "\nRider";
        send(from, info);
        send(from, from_slot(cm_track_ack, w));
        Message ack = from_slot(cm_bike_ack, w);
        // no_slot stands when the rider was told of nobody. Otherwise the loop leaves the index of
        // the last rider he was told of, which is the one to acknowledge.
        ack.index = no_slot;
        for (const Message &r : inbox[from])
            if (r.type == sm_rider_info)
                ack.index = r.index;
        send(from, ack);
        send(from, from_slot(cm_ready, w));
        return w;
    }
    // States every 1/32 s from each (address, welcome) for `seconds`.
    void ride_for(double seconds, const std::vector<std::pair<int, Message>> &riders)
    {
        // 1/32 is exact in binary, so the rounds don't drift: 0.5 s gives exactly 16 of them.
        // States go out before the clock moves, so a listed rider is never silent for longer than
        // one step.
        for (double t = 0; t < seconds; t += 1.0 / 32) {
            for (const auto &[from, w] : riders) {
                Message s = from_slot(cm_state, w);
                s.server_tick = server.tick;
                s.echo = server.tick;
                send(from, s);
            }
            advance(1.0 / 32);
        }
    }
    // A reliable item from a placed rider.
    void send_item(int from, const Message &w, uint32_t sequence, const ReliableItem &item)
    {
        // The caller keeps the sequence, counting up from 0 for each connection and sharing one
        // counter between all kinds of items.
        Message r = from_slot(cm_reliable, w);
        r.sequence = sequence;
        r.item = item;
        send(from, r);
    }
    // The texts of the commands the server queued for a client.
    std::vector<std::string> commands(int from)
    {
        // Nothing is removed from the inbox, so a command that was sent twice is listed twice.
        std::vector<std::string> out;
        for (const Message &m : inbox[from])
            if (m.type == sm_reliable && m.item.type == item_command)
                out.push_back(m.item.text);
        return out;
    }
    double clock = 0;
    std::map<int, std::vector<Message>> inbox;
};
} // namespace

TEST_F(ServerTest, AWrongPasswordIsRefusedAndTheSlotFreed)
{
    Message w = hello(0);
    Message info = from_slot(cm_client_info, w);
    // The nonce is the right one, so only the password can be what gets this client refused.
    password_proof("guess", w.nonce, info.proof);
    info.text = "yz250f(2017)\n1\nA";
    send(0, info);
    EXPECT_EQ(last(0, sm_refused).text, "Wrong password\n");
    EXPECT_EQ(server.clients[w.slot].phase, phase_free);
    // A client that admits to having no password is refused at the hello, before it sends any
    // rider details.
    hello(1, false);
    EXPECT_EQ(last(1, sm_refused).text, "This server needs a password\n");
}

TEST_F(ServerTest, AFullServerSaysSo)
{
    // A hello alone takes a slot: these three never get as far as giving a password, yet they fill
    // the limit of 3.
    for (int i = 0; i < 3; i++)
        hello(i);
    hello(3);
    EXPECT_EQ(last(3, sm_full).type, sm_full);
}

TEST_F(ServerTest, MessagesWithAnotherAddressOrNonceAreNotHeard)
{
    Message w = join(0);
    ASSERT_EQ(server.clients[w.slot].phase, phase_racing);
    Message bye = from_slot(cm_disconnect, w);
    // Flipping one bit is enough to make the nonce wrong.
    bye.nonce ^= 1;
    send(0, bye);
    send(1, from_slot(cm_disconnect, w)); // right nonce, wrong address
    EXPECT_EQ(server.clients[w.slot].phase, phase_racing);
    // With address and nonce both right the same message works, which shows the two before it
    // failed for those reasons alone.
    send(0, from_slot(cm_disconnect, w));
    EXPECT_EQ(server.clients[w.slot].phase, phase_free);
}

TEST_F(ServerTest, EveryRiderIsToldOfTheOthersAndGetsAStartGate)
{
    Message a = join(0);
    Message b = join(1); // renews the field: the first rider is told again
    EXPECT_EQ(last(1, sm_rider_info).index, static_cast<int>(a.slot));
    // Gives the server time to tell the first rider that the race was renewed when the second one
    // joined.
    advance(1.5);
    EXPECT_EQ(last(0, sm_restart).race, server.race_id);
    Message restart = from_slot(cm_restart, a);
    // The first rider goes through the steps again: restart, track acknowledged, told of the other
    // rider, bike acknowledged, placed. Each answer is what allows the next message.
    send(0, restart);
    send(0, from_slot(cm_track_ack, a));
    EXPECT_EQ(last(0, sm_rider_info).index, static_cast<int>(b.slot));
    Message ack = from_slot(cm_bike_ack, a);
    ack.index = static_cast<int>(b.slot);
    send(0, ack);
    Message placed0 = last(0, sm_placed), placed1 = last(1, sm_placed);
    EXPECT_EQ(placed0.race, server.race_id);
    // Start gates must differ, and both must be real ones, below no_slot.
    EXPECT_NE(placed0.index, placed1.index);
    EXPECT_LT(placed0.index, no_slot);
    EXPECT_LT(placed1.index, no_slot);
}

TEST_F(ServerTest, OnlyPlausibleGatePassagesCountAndAreRelayed)
{
    Message a = join(0);
    // Twelve steps of one second pass the 10 s warmup. A state in each step keeps the rider from
    // being dropped as silent.
    for (int i = 0; i < 12; i++) { // past the start, the rider's states flowing
        Message state = from_slot(cm_state, a);
        state.echo = server.tick + 1;
        send(0, state);
        advance(1);
    }
    ASSERT_EQ(server.phase, race_running);
    auto passage = [&](uint32_t sequence, int position, int time) {
        Message r = from_slot(cm_reliable, a);
        r.sequence = sequence;
        r.item = {item_gates, server.race_id, "", {{-1, position, time}}, {}};
        send(0, r);
    };
    passage(0, 500, server.tick);          // far beyond the next gate
    passage(1, 0, server.tick + 128 * 60); // a minute in the future
    passage(2, 0, server.start_tick - 1);  // before the start
    // None of the three moved him on.
    EXPECT_EQ(race.slots[a.slot].gates.position, 0);
    // The same gate counts once its time is believable, between the start and the present tick.
    passage(3, 0, server.tick);
    EXPECT_EQ(race.slots[a.slot].gates.position, 1);
    // Refused passages still use up their sequence numbers. If they didn't, the good one with
    // number 3 would wait for them for ever.
    EXPECT_EQ(last(0, sm_acknowledge).sequence, 3u);
}

TEST_F(ServerTest, TheRaceStartsAgainWhenEveryRiderAsks)
{
    Message a = join(0);
    // The second join renews the race, so the first rider is left in the old one until he comes
    // back in below.
    Message b = join(1);
    uint32_t race_id = server.race_id;
    // The first rider comes back into the race renewed for the second.
    send(0, from_slot(cm_restart, a));
    send(0, from_slot(cm_track_ack, a));
    Message ack = from_slot(cm_bike_ack, a);
    ack.index = last(0, sm_rider_info).index;
    send(0, ack);
    send(0, from_slot(cm_ready, a));
    race_id = server.race_id;
    // One request out of two changes nothing; the second makes it unanimous and raises the race
    // number by exactly one.
    send(0, from_slot(cm_restart, a));
    EXPECT_EQ(server.race_id, race_id);
    send(1, from_slot(cm_restart, b));
    EXPECT_EQ(server.race_id, race_id + 1);
}

TEST_F(ServerTest, ASilentClientIsDropped)
{
    Message a = join(0);
    // One jump past the timeout with no message from the client in between.
    advance(server.config.timeout + 1);
    EXPECT_EQ(server.clients[a.slot].phase, phase_free);
    EXPECT_EQ(last(0, sm_disconnected).type, sm_disconnected);
}

TEST_F(ServerTest, AClientWhoseWelcomeWasLostIsNotSilent)
{
    Message w = hello(0);
    // Its welcomes keep getting lost: it says hello again every second.
    for (int i = 0; i < 5; i++) {
        advance(1);
        // Each repeated hello must find the slot already given and count as a sign of life, or the
        // client would use up slots or be dropped while still trying.
        EXPECT_EQ(hello(0).nonce, w.nonce) << "the same welcome again";
    }
    EXPECT_EQ(server.clients[w.slot].phase, phase_welcomed);
    advance(server.config.hello_timeout + 1);
    EXPECT_EQ(server.clients[w.slot].phase, phase_free) << "silence still ends it";
}

TEST_F(ServerTest, AJoiningRiderGetsTheMessageOfTheDayOnce)
{
    server.config.motd = "Club night: five races, be nice";
    Message a = join(0);
    // The greeting is a reliable item, so the server gets a moment to send it before it is
    // counted.
    advance(0.01);
    auto motds = [&] {
        int n = 0;
        for (const Message &m : inbox[0])
            if (m.type == sm_reliable && m.item.type == item_text && m.item.text == server.config.motd)
                n++;
        return n;
    };
    EXPECT_EQ(motds(), 1);
    Message ack = from_slot(cm_acknowledge, a);
    // Acknowledged, so that a repeat of an unanswered item can't be counted as a second greeting.
    ack.sequence = last(0, sm_reliable).sequence;
    send(0, ack);
    // Placed again in the next race: no second greeting.
    open_next_race();
    send(0, from_slot(cm_restart, a));
    send(0, from_slot(cm_track_ack, a));
    advance(1);
    EXPECT_EQ(motds(), 1);
}

TEST_F(ServerTest, SendfileIsDeniedOrStoredAsTheSettingSays)
{
    char home[] = "/tmp/trialto-incoming-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    server.config.home = home;
    Message a = join(0);
    uint32_t sequence = 0;
    // Each command takes the next sequence number, and the short advance lets the server send its
    // answer.
    auto command = [&](const std::string &text) {
        Message r = from_slot(cm_reliable, a);
        r.sequence = sequence++;
        r.item = {item_command, 0, text, {}, {}};
        send(0, r);
        advance(0.01);
    };
    // Acknowledges the newest reliable item as it reads it, so the next answer can follow.
    auto answer = [&] {
        Message m = last(0, sm_reliable);
        Message ack = from_slot(cm_acknowledge, a);
        ack.sequence = m.sequence;
        send(0, ack);
        return m.item.text;
    };
    command("sendfile");
    EXPECT_EQ(answer(), "senddenied");
    // A part sent after a refusal must not turn up in the file stored further down.
    command("sendpart -ignored");

    server.config.accept_files = true;
    command("sendfile");
    EXPECT_EQ(answer(), "sendready");
    // Holds a newline and control bytes, so the content must pass through as raw bytes. It is cut
    // after 7 characters to check that the parts are joined in order.
    std::string bytes = "line one\n\x01\x02 binary";
    command("sendpart -" + bytes.substr(0, 7));
    command("sendpart -" + bytes.substr(7));
    command("namefile setup_1.txt");
    std::string path = std::string(home) + "/incoming/setup_1.txt";
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char got[64] = {};
    // Asks for up to 64 bytes and expects 18, so a file that is too long fails just like one that
    // is too short.
    EXPECT_EQ(fread(got, 1, sizeof got, f), bytes.size());
    fclose(f);
    EXPECT_EQ(std::string(got, bytes.size()), bytes);
    remove(path.c_str());

    // A name that would leave the folder is not kept.
    command("sendfile");
    command("sendpart -x");
    command("namefile ../escape");
    // Looks both where the path would lead and inside the folder, so storing it under the bare
    // name would fail too.
    EXPECT_NE(access((std::string(home) + "/escape").c_str(), F_OK), 0);
    EXPECT_NE(access((std::string(home) + "/incoming/escape").c_str(), F_OK), 0);
    // rmdir takes only empty folders, so the inner one goes first, and the stored file had to be
    // removed before.
    rmdir((std::string(home) + "/incoming").c_str());
    rmdir(home);
}

TEST_F(ServerTest, ARiderHalfwayInWhenTheRaceIsRenewedIsToldOfTheNewOne)
{
    // Stops after the rider details, leaving the client halfway in with the track not yet
    // acknowledged.
    auto introduce = [&](int from) {
        Message w = hello(from);
        Message info = from_slot(cm_client_info, w);
        password_proof("secret", w.nonce, info.proof);
        info.text = "yz250f(2017)\n" + std::to_string(10 + from) + "\nRider";
        send(from, info);
        return w;
    };
    // Four clients take part, one more than the fixture allows.
    server.config.max_riders = 4;
    join(0);
    Message b = introduce(1);
    Message d = introduce(3); // told of the same race as b, still acknowledging
    uint32_t d_race = last(3, sm_race).race;
    send(1, from_slot(cm_track_ack, b));
    Message ack = from_slot(cm_bike_ack, b);
    ack.index = last(1, sm_rider_info).index;
    send(1, ack);
    ASSERT_EQ(server.clients[b.slot].phase, phase_placed);
    introduce(2); // renews the race once more
    ASSERT_GT(server.race_id, d_race);
    Message old_ack = from_slot(cm_track_ack, d);
    // from_slot filled in the new race; this client has not heard of it and still answers for the
    // old one.
    old_ack.race = d_race;
    send(3, old_ack);
    // He is let through to the end of the old race's steps first, and is then told to restart into
    // the new one about a second later.
    EXPECT_EQ(last(3, sm_placed).race, d_race);
    advance(1.01);
    EXPECT_EQ(last(3, sm_restart).race, server.race_id);
    send(3, from_slot(cm_restart, d));
    EXPECT_EQ(last(3, sm_race).race, server.race_id);
}

TEST_F(ServerTest, ARiderWhoFallsSilentMidRaceDoesNotHoldUpTheEnd)
{
    Message a = join(0);
    Message b = join(1);
    // The first rider moves into the race renewed for the second.
    send(0, from_slot(cm_restart, a));
    send(0, from_slot(cm_track_ack, a));
    Message ack = from_slot(cm_bike_ack, a);
    ack.index = last(0, sm_rider_info).index;
    send(0, ack);
    send(0, from_slot(cm_ready, a));
    // Both riders must be in the same race, or the second one's silence would not be what is
    // tested.
    ASSERT_EQ(server.clients[a.slot].race, server.race_id);
    auto ride = [&](double seconds, bool b_alive) {
        std::vector<std::pair<int, Message>> riders = {{0, a}};
        if (b_alive)
            riders.push_back({1, b});
        ride_for(seconds, riders);
    };
    ride(server.config.warmup + 1, true);
    ASSERT_EQ(server.phase, race_running);
    // The second rider's process dies; the first rides on and finishes.
    uint32_t sequence = 0;
    // Stops as soon as he has finished; six is only a bound, so a passage that is refused can't
    // loop for ever.
    for (int position = 0; position < 6 && !race.slots[a.slot].gates.finished; position++) {
        ride(0.5, false);
        Message r = from_slot(cm_reliable, a);
        r.sequence = sequence++;
        r.item = {item_gates, server.race_id, "", {{-1, position, server.tick}}, {}};
        send(0, r);
    }
    ASSERT_TRUE(race.slots[a.slot].gates.finished);
    // Over once the silent rider's states are too old, before his connection times out.
    ride(server.config.timeout - 3, false);
    EXPECT_EQ(server.phase, race_over_pause);
    EXPECT_EQ(server.races_finished, 1);
    EXPECT_NE(server.clients[b.slot].phase, phase_free) << "not yet timed out";
    EXPECT_TRUE(race.slots[b.slot].bike) << "stays in the results";
    EXPECT_FALSE(is_finished(b.slot));
}

// Every rut relayed while the race runs is dug into the server's own ground
// too; at the end the hash of that ground goes to the riders so each can
// check his own, and the next race starts on the ground as loaded.
TEST_F(ServerTest, RelayedRutsAreDugIntoTheServersGroundAndCheckedAtTheEnd)
{
    init_terrain(&terrain, 4, 2.0f); // 33 x 33 vertices, 64 ft, flat
    // The hash of the untouched ground is the reference for both the digging and the final reset.
    const uint32_t flat = terrain_heights_hash(terrain);
    server.config.erode = 1024;
    Message a = join(0);
    ErosionEvent rut{32, 32, 1, 0, 15};
    uint8_t bytes[erosion_packet_max];
    // The encoder returns the packet's length, and it has run before the vector copies the range.
    std::vector<uint8_t> packet(bytes, bytes + encode_erosion_packet(&rut, 1, terrain.world_size, bytes));
    uint32_t sequence = 0;
    send_item(0, a, sequence++, {item_erosion, server.race_id, "", {}, packet}); // warmup: nobody digs
    EXPECT_EQ(server.ruts_packets, 0);
    ride_for(server.config.warmup + 1, {{0, a}});
    ASSERT_EQ(server.phase, race_running);
    send_item(0, a, sequence++, {item_erosion, server.race_id, "", {}, packet});
    EXPECT_EQ(server.ruts_packets, 1);
    // Taken right after the only rut that counts. The ground must keep this hash until the next
    // race.
    const uint32_t rutted = terrain_heights_hash(terrain);
    EXPECT_NE(rutted, flat);
    for (int position = 0; position < 6 && !race.slots[a.slot].gates.finished; position++) {
        ride_for(0.5, {{0, a}});
        send_item(0, a, sequence++, {item_gates, server.race_id, "", {{-1, position, server.tick}}, {}});
    }
    ride_for(1, {{0, a}});
    ASSERT_EQ(server.phase, race_over_pause);
    char expected[64];
    // Race number, then the hash as eight hex digits. The server is still in the pause, so race_id
    // is still that of the finished race.
    snprintf(expected, sizeof expected, "ruts_hash %u %08x", server.race_id, rutted);
    std::vector<std::string> told = commands(0);
    EXPECT_NE(std::find(told.begin(), told.end(), expected), told.end()) << expected;
    send_item(0, a, sequence++, {item_erosion, server.race_id, "", {}, packet}); // after the results: kept out
    EXPECT_EQ(terrain_heights_hash(terrain), rutted);
    // One jump past the pause opens the next race, which must restore the ground and zero the
    // packet count.
    advance(server.config.pause + 1);
    EXPECT_EQ(terrain_heights_hash(terrain), flat) << "the next race starts on fresh ground";
    EXPECT_EQ(server.ruts_packets, 0);
}
