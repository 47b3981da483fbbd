// The server's answers to scripted clients, in process: datagrams go to a
// recorder, the race runs on a three-gate layout with a fake clock.
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

#include "race/race.h"
#include "replay/rider_state.h"
#include "server/server.h"
#include "server/server_judge.h"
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

class ServerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        create_physics_world();
        // A flat square of 256 ft: the riders' states carry positions on it,
        // and the server believes a passage only where they put the rider.
        init_terrain(&terrain, 6, 2.0f);
        parse_timing_gates("checkpoints:\n"
                           "10 [128 0 50] [0 0 1]\n"
                           "10 [128 0 110] [0 0 1]\n"
                           "10 [128 0 170] [0 0 1]\n"
                           "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
        ServerConfig config;
        config.max_riders = 3;
        config.warmup = 10;
        config.laps = 1;
        config.password = "secret";
        server = Server{};
        start_server(config);
        server.quiet = true;
        server.track_dir = "test";
        server.send = [this](const uint8_t *bytes, int n, const NetAddress &to) {
            Message m;
            ASSERT_TRUE(decode_server_message(bytes, n, &m));
            inbox[ntohl(to.in.sin_addr.s_addr) - 0x0a000001].push_back(m);
        };
        open_next_race();
    }
    void TearDown() override
    {
        free_terrain_arrays(&terrain);
        terrain = {};
        clear_erosion_queue();
        destroy_race_bikes();
        for (RaceSlot &s : race.slots)
            free_gate_progress(&s.gates);
        race = {};
        race_seams = {};
        free_timing_gates();
        destroy_physics_world();
    }
    void send(int from, Message m)
    {
        uint8_t bytes[max_datagram];
        int n = encode_client_message(m, bytes);
        ASSERT_GT(n, 0);
        server_receive(bytes, n, peer(from));
    }
    void advance(double seconds)
    {
        clock += seconds;
        server_advance(clock);
    }
    // Hello; the welcome's slot and nonce.
    Message hello(int from, bool password = true)
    {
        Message h{};
        h.type = cm_hello, h.version = protocol_version, h.seed = 40 + from, h.password_given = password;
        send(from, h);
        return last(from, sm_welcome);
    }
    Message last(int from, int type)
    {
        auto &box = inbox[from];
        for (auto it = box.rbegin(); it != box.rend(); ++it)
            if (it->type == type)
                return *it;
        return Message{};
    }
    Message from_slot(int type, const Message &welcome)
    {
        Message m{};
        m.type = type, m.slot = welcome.slot, m.nonce = welcome.nonce, m.race = server.race_id;
        fixed_files_digest(m.fixed_digest);      // client info
        memcpy(m.hash, server.hash, hash_bytes); // ready
        return m;
    }
    // Hello to placed, the way a client does it.
    Message join(int from, const char *password = "secret")
    {
        Message w = hello(from);
        Message info = from_slot(cm_client_info, w);
        password_proof(password, w.nonce, info.proof);
        info.text = "yz250f(2017)\n" + std::to_string(10 + from) + "\nRider";
        send(from, info);
        send(from, from_slot(cm_track_ack, w));
        Message ack = from_slot(cm_bike_ack, w);
        ack.index = no_slot;
        for (const Message &r : inbox[from])
            if (r.type == sm_rider_info)
                ack.index = r.index;
        send(from, ack);
        send(from, from_slot(cm_ready, w));
        return w;
    }
    // A state with the frame at (x, z).
    static RiderState state_at(float x, float z)
    {
        RiderState s{};
        put_fraction(s.bytes + state_frame_position, x / terrain.world_size, 3);
        put_fraction(s.bytes + state_frame_position + 6, z / terrain.world_size, 3);
        return s;
    }
    // Where each address's rider is and where he rides to, at 80 ft/s.
    struct Place {
        float x = 128, z = 10, to_x = 128, to_z = 10;
    };
    void head_for_gate(int from, int position)
    {
        const TimingGate &c = track_gates.checkpoints[gate_checkpoint(position)];
        place[from].to_x = c.position[0], place[from].to_z = c.position[2];
    }
    // States every 1/32 s from each (address, welcome) for `seconds`.
    void ride_for(double seconds, const std::vector<std::pair<int, Message>> &riders)
    {
        for (double t = 0; t < seconds; t += 1.0 / 32) {
            for (const auto &[from, w] : riders) {
                Place &p = place[from];
                float dx = p.to_x - p.x, dz = p.to_z - p.z, d = std::hypot(dx, dz), step = 80.0f / 32;
                if (d > 0) {
                    float f = std::min(step / d, 1.0f);
                    p.x += dx * f, p.z += dz * f;
                }
                Message s = from_slot(cm_state, w);
                s.server_tick = server.tick;
                s.echo = server.tick;
                s.state = state_at(p.x, p.z);
                send(from, s);
                last_state_tick = server.tick;
            }
            advance(1.0 / 32);
        }
    }
    // Rides `from` to the gate, the others along, and reports the passage
    // at the tick of his latest state there.
    void pass_gate(int from, const Message &w, uint32_t sequence, int position,
                   const std::vector<std::pair<int, Message>> &riders)
    {
        head_for_gate(from, position);
        for (int i = 0;
             i < 32 * 5 && std::hypot(place[from].x - place[from].to_x, place[from].z - place[from].to_z) > 0; i++)
            ride_for(1.0 / 32, riders);
        send_item(from, w, sequence, {item_gates, server.race_id, "", {{-1, position, last_state_tick}}, {}});
    }
    // Two riders placed in the same race: the first moves into the race
    // renewed for the second.
    std::pair<Message, Message> two_riders(int first = 0, int second = 1)
    {
        Message a = join(first);
        Message b = join(second);
        send(first, from_slot(cm_restart, a));
        send(first, from_slot(cm_track_ack, a));
        Message ack = from_slot(cm_bike_ack, a);
        ack.index = last(first, sm_rider_info).index;
        send(first, ack);
        send(first, from_slot(cm_ready, a));
        return {a, b};
    }
    // The texts the server queued for a client.
    std::vector<std::string> texts(int from)
    {
        std::vector<std::string> out;
        for (const Message &m : inbox[from])
            if (m.type == sm_reliable && m.item.type == item_text)
                out.push_back(m.item.text);
        return out;
    }
    bool told(int from, const std::string &part)
    {
        for (const std::string &t : texts(from))
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    // A reliable item from a placed rider.
    void send_item(int from, const Message &w, uint32_t sequence, const ReliableItem &item)
    {
        Message r = from_slot(cm_reliable, w);
        r.sequence = sequence;
        r.item = item;
        send(from, r);
    }
    // The texts of the commands the server queued for a client.
    std::vector<std::string> commands(int from)
    {
        std::vector<std::string> out;
        for (const Message &m : inbox[from])
            if (m.type == sm_reliable && m.item.type == item_command)
                out.push_back(m.item.text);
        return out;
    }
    double clock = 0;
    int last_state_tick = 0;
    std::map<int, Place> place;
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
    int at_gate = 0;
    for (int i = 0; i < 12; i++) { // past the start, the rider's states flowing, at the first gate
        Message state = from_slot(cm_state, a);
        state.echo = at_gate = server.tick + 1;
        state.state = state_at(128, 50);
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
    EXPECT_EQ(race.slots[a.slot].gates.position, 0);
    passage(3, 0, at_gate);
    EXPECT_EQ(race.slots[a.slot].gates.position, 1);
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
    for (int position = 0; position < 6 && !race.slots[a.slot].gates.finished; position++)
        pass_gate(0, a, sequence++, position, {{0, a}});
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
    const uint32_t flat = terrain_heights_hash(terrain);
    server.config.erode = 1024;
    Message a = join(0);
    ErosionEvent rut{32, 32, 1, 0, 15};
    uint8_t bytes[erosion_packet_max];
    std::vector<uint8_t> packet(bytes, bytes + encode_erosion_packet(&rut, 1, terrain.world_size, bytes));
    uint32_t sequence = 0;
    send_item(0, a, sequence++, {item_erosion, server.race_id, "", {}, packet}); // warmup: nobody digs
    EXPECT_EQ(server.ruts_packets, 0);
    ride_for(server.config.warmup + 1, {{0, a}});
    ASSERT_EQ(server.phase, race_running);
    send_item(0, a, sequence++, {item_erosion, server.race_id, "", {}, packet});
    EXPECT_EQ(server.ruts_packets, 1);
    const uint32_t rutted = terrain_heights_hash(terrain);
    EXPECT_NE(rutted, flat);
    for (int position = 0; position < 6 && !race.slots[a.slot].gates.finished; position++)
        pass_gate(0, a, sequence++, position, {{0, a}});
    ride_for(1, {{0, a}});
    ASSERT_EQ(server.phase, race_over_pause);
    char expected[64];
    snprintf(expected, sizeof expected, "ruts_hash %u %08x", server.race_id, rutted);
    std::vector<std::string> told = commands(0);
    EXPECT_NE(std::find(told.begin(), told.end(), expected), told.end()) << expected;
    send_item(0, a, sequence++, {item_erosion, server.race_id, "", {}, packet}); // after the results: kept out
    EXPECT_EQ(terrain_heights_hash(terrain), rutted);
    advance(server.config.pause + 1);
    EXPECT_EQ(terrain_heights_hash(terrain), flat) << "the next race starts on fresh ground";
    EXPECT_EQ(server.ruts_packets, 0);
}

// ---- Race control: passages, idle riders, the end of the race, results ----

namespace
{
std::string read_text(const std::string &path)
{
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// The rows of the results table: number and the total time column.
std::vector<std::pair<std::string, std::string>> result_rows(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> rows;
    size_t at = text.find("\r\n", text.find("Best Time"));
    while (at != std::string::npos && text.compare(at, 4, "\r\n\r\n") != 0 && at + 2 < text.size()) {
        size_t end = text.find("\r\n", at + 2);
        std::string line = text.substr(at + 2, end - at - 2);
        std::vector<std::string> cells;
        for (size_t from = 0;;) {
            size_t bar = line.find('|', from);
            std::string cell = line.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        if (cells.size() == 6)
            rows.push_back({cells[0], cells[3]});
        at = end;
    }
    return rows;
}

class RaceControlTest : public ServerTest
{
  protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        char pattern[] = "/tmp/trialto-race-control-XXXXXX";
        home = mkdtemp(pattern);
        server.config.home = home;
    }
    void TearDown() override
    {
        std::string command = "rm -rf " + home;
        ASSERT_EQ(system(command.c_str()), 0);
        ServerTest::TearDown();
    }
    std::string results() { return read_text(home + "/results.txt"); }
    std::string home;
};
} // namespace

// A client that never leaves the grid reports a passage every 60 ms: every
// one is refused, he is warned and then disqualified, and the honest rider
// wins with his own time while the cheater is listed as DSQ.
TEST_F(RaceControlTest, PassagesFromARiderWhoNeverMovesAreRefusedAndHeIsDisqualified)
{
    auto [a, b] = two_riders();
    std::vector<std::pair<int, Message>> both = {{0, a}, {1, b}};
    ride_for(server.config.warmup + 1, both);
    ASSERT_EQ(server.phase, race_running);
    uint32_t cheat = 0;
    for (int i = 0; i < 40; i++) {
        ride_for(0.06, both);
        send_item(1, b, cheat++, {item_gates, server.race_id, "", {{-1, i % 3, last_state_tick}}, {}});
    }
    EXPECT_EQ(race.slots[b.slot].gates.position, 0);
    EXPECT_TRUE(rider_disqualified(b.slot));
    EXPECT_TRUE(told(1, "not accepted")) << "warned first";
    EXPECT_TRUE(told(1, "disqualified"));
    uint32_t sequence = 0;
    for (int position = 0; position < 3; position++)
        pass_gate(0, a, sequence++, position, both);
    ride_for(1, both);
    EXPECT_TRUE(is_finished(a.slot));
    ASSERT_EQ(server.phase, race_over_pause) << "the disqualified rider does not hold the race";
    auto rows = result_rows(results());
    ASSERT_EQ(rows.size(), 2u) << results();
    EXPECT_EQ(rows[0].first, "10");
    EXPECT_NE(rows[0].second, "DNF");
    EXPECT_EQ(rows[1], std::make_pair(std::string("11"), std::string("DSQ")));
}

// Passages the rider's states do place him at, but stamped where they cannot
// count: before his last passage, or long before his latest state.
TEST_F(RaceControlTest, PassagesStampedInThePastAreRefused)
{
    Message a = join(0);
    ride_for(server.config.warmup + 1, {{0, a}});
    ASSERT_EQ(server.phase, race_running);
    pass_gate(0, a, 0, 0, {{0, a}});
    ride_for(0.1, {{0, a}});
    ASSERT_EQ(race.slots[a.slot].gates.position, 1);
    int first = gate_time(race.slots[a.slot].gates, 0);
    pass_gate(0, a, 1, 1, {{0, a}});
    ride_for(0.1, {{0, a}});
    ASSERT_EQ(race.slots[a.slot].gates.position, 2);
    // Gate 1 again, earlier than gate 0 was passed; then gate 2 stamped half
    // a second after gate 1, sent once he has stood at gate 2 for 25 s.
    send_item(0, a, 2, {item_gates, server.race_id, "", {{-1, 1, first - 64}}, {}});
    ride_for(0.1, {{0, a}});
    EXPECT_TRUE(told(0, "stamped before his last passage"));
    int second = gate_time(race.slots[a.slot].gates, 1);
    head_for_gate(0, 2);
    ride_for(25, {{0, a}});
    send_item(0, a, 3, {item_gates, server.race_id, "", {{-1, 2, second + 64}}, {}});
    ride_for(0.1, {{0, a}});
    EXPECT_TRUE(told(0, "stamped long before his latest state"));
    EXPECT_EQ(race.slots[a.slot].gates.position, 2);
    EXPECT_EQ(server.judgement[a.slot].strikes, 2);
    EXPECT_FALSE(rider_disqualified(a.slot));
    // The same gate at the right tick still counts.
    send_item(0, a, 4, {item_gates, server.race_id, "", {{-1, 2, last_state_tick}}, {}});
    ride_for(0.1, {{0, a}});
    EXPECT_TRUE(race.slots[a.slot].gates.finished);
}

// States no bike makes count like refused passages; a jump back onto the
// course where the game puts a fallen rider does not.
TEST_F(RaceControlTest, TeleportsCountButPuttingBackOnTheCourseDoesNot)
{
    Message a = join(0);
    ride_for(server.config.warmup + 1, {{0, a}});
    pass_gate(0, a, 0, 0, {{0, a}});
    pass_gate(0, a, 1, 1, {{0, a}});
    place[0].to_x = 60, place[0].to_z = 122; // off the course, then put back beside the gate passed last
    ride_for(3, {{0, a}});
    place[0].x = place[0].to_x = 128, place[0].z = place[0].to_z = 122;
    ride_for(0.5, {{0, a}});
    EXPECT_EQ(server.judgement[a.slot].strikes, 0);
    for (int i = 0; i < 6; i++) {
        place[0].x = place[0].to_x = i % 2 ? 20 : 230, place[0].z = place[0].to_z = 20;
        ride_for(1.0 / 32, {{0, a}});
    }
    EXPECT_TRUE(rider_disqualified(a.slot));
}

// Who no longer holds the race: a rider standing still for the idle time,
// and everybody still out once the time after the winner has run out.
TEST_F(RaceControlTest, TheRaceEndsWithoutRidersWhoStandStillOrAreOutOfTime)
{
    struct Case {
        const char *name;
        double idle_time, finish_time;
        bool second_rides; // to and fro, never through the gates
        bool from_winner;  // the time counts from the winner's finish, else from the start
        double over_after; // seconds
    };
    for (const Case &t :
         {Case{"standing still", 20, 1000, false, false, 20}, Case{"out of time", 1000, 5, true, true, 5}}) {
        SCOPED_TRACE(t.name);
        TearDown();
        inbox.clear(), place.clear(), clock = 0;
        SetUp();
        server.config.idle_time = t.idle_time, server.config.finish_time = t.finish_time;
        auto [a, b] = two_riders();
        std::vector<std::pair<int, Message>> both = {{0, a}, {1, b}};
        ride_for(server.config.warmup + 1, both);
        ASSERT_EQ(server.phase, race_running);
        for (int position = 0; position < 3; position++) {
            if (t.second_rides)
                place[1].to_x = place[1].x < 100 ? 200 : 30;
            pass_gate(0, a, position, position, both);
        }
        double finished = clock;
        while (server.phase == race_running && clock - finished < 100) {
            if (t.second_rides && std::abs(place[1].x - place[1].to_x) < 1)
                place[1].to_x = place[1].x < 100 ? 200 : 30;
            ride_for(0.5, both);
        }
        ASSERT_EQ(server.phase, race_over_pause);
        double since = t.from_winner ? clock - finished : (server.tick - server.start_tick) / 128.0;
        EXPECT_NEAR(since, t.over_after, 1);
        auto rows = result_rows(results());
        ASSERT_EQ(rows.size(), 2u) << results();
        EXPECT_EQ(rows[0].first, "10");
        EXPECT_EQ(rows[1], std::make_pair(std::string("11"), std::string("DNF")));
    }
}

TEST_F(RaceControlTest, ARaceNobodyFinishesStillWritesItsResults)
{
    server.config.idle_time = 15;
    auto [a, b] = two_riders();
    ride_for(server.config.warmup + server.config.idle_time + 2, {{0, a}, {1, b}});
    ASSERT_EQ(server.phase, race_over_pause);
    auto rows = result_rows(results());
    ASSERT_EQ(rows.size(), 2u) << results();
    for (const auto &row : rows)
        EXPECT_EQ(row.second, "DNF");
    EXPECT_EQ(read_text(home + "/results.txt.partial"), "") << "nothing left beside it";
}

TEST_F(RaceControlTest, ASecondRiderWithATakenNumberGetsAFreeOneAndIsTold)
{
    auto introduce = [&](int from) {
        Message w = hello(from);
        Message info = from_slot(cm_client_info, w);
        password_proof("secret", w.nonce, info.proof);
        info.text = "yz250f(2017)\n999\nRider";
        send(from, info);
        return w;
    };
    Message a = introduce(0), b = introduce(1);
    advance(0.01);
    EXPECT_EQ(server.clients[a.slot].info.number, "999");
    EXPECT_NE(server.clients[b.slot].info.number, "999");
    EXPECT_FALSE(server.clients[b.slot].info.number.empty());
    EXPECT_TRUE(told(1, "Number 999 is taken"));
    EXPECT_FALSE(told(0, "taken"));
}

TEST_F(RaceControlTest, AResultsFileThatCannotBeWrittenIsReportedAsAFailure)
{
    std::string blocked = home + "/not_a_folder";
    FILE *f = fopen(blocked.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    server.config.home = blocked + "/home"; // under a file: nothing can go there
    server.quiet = false;
    Message a = join(0);
    ride_for(server.config.warmup + 1, {{0, a}});
    testing::internal::CaptureStdout();
    for (int position = 0; position < 3; position++)
        pass_gate(0, a, position, position, {{0, a}});
    ride_for(1, {{0, a}});
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(server.phase, race_over_pause);
    EXPECT_NE(log.find("Can't write results"), std::string::npos) << log;
    EXPECT_EQ(log.find("Results written"), std::string::npos) << log;
}
