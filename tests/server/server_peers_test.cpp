// Fairness between peers, in process: what one client may send and hold,
// and what the others keep when it sends more. Datagrams go to a recorder,
// the clock is fake; riders come from addresses 10.0.0.1 and up, a rider's
// address with another port from 10.0.1.x (see peer()).
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

#include "race/race.h"
#include "server/server.h"
#include "sim/erosion.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
// Peer i: host 10.0.0.(1 + i % 256), port 2000 + i; so peers 0 and 256 share a host.
NetAddress peer(int i)
{
    NetAddress a{};
    a.in.sin_family = AF_INET;
    a.in.sin_addr.s_addr = htonl(0x0a000001 + i % 256);
    a.in.sin_port = htons(static_cast<uint16_t>(2000 + i));
    return a;
}

int peer_of(const NetAddress &a)
{
    return static_cast<int>(ntohl(a.in.sin_addr.s_addr) - 0x0a000001) + 256 * ((ntohs(a.in.sin_port) - 2000) / 256);
}

class PeersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        create_physics_world();
        parse_timing_gates("checkpoints:\n"
                           "30 [0 0 0] [0 0 -1]\n"
                           "30 [0 0 -100] [0 0 -1]\n"
                           "30 [0 0 -200] [0 0 -1]\n"
                           "firstlap:\n0 1 2\nnormallap:\n0 1 2\n");
        ServerConfig config;
        config.max_riders = 8;
        config.warmup = 10;
        config.laps = 1;
        server = Server{};
        start_server(config);
        server.quiet = true;
        server.track_dir = "test";
        server.send = [this](const uint8_t *bytes, int n, const NetAddress &to) {
            Message m;
            ASSERT_TRUE(decode_server_message(bytes, n, &m));
            inbox[peer_of(to)].push_back(m);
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
    void send_bytes(int from, const uint8_t *bytes, int n) { server_receive(bytes, n, peer(from)); }
    void send(int from, Message m)
    {
        uint8_t bytes[max_datagram];
        int n = encode_client_message(m, bytes);
        ASSERT_GT(n, 0);
        send_bytes(from, bytes, n);
    }
    void advance(double seconds)
    {
        clock += seconds;
        server_advance(clock);
    }
    Message hello(int from, uint32_t seed)
    {
        Message h{};
        h.type = cm_hello, h.version = protocol_version, h.seed = seed;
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
    Message join(int from)
    {
        Message w = hello(from, 40 + from);
        Message info = from_slot(cm_client_info, w);
        password_proof("", w.nonce, info.proof);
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
    // Riders who join one after the other renew the race: each is brought
    // into the newest one, as a client does on the restart message.
    std::vector<Message> join_all(const std::vector<int> &froms)
    {
        std::vector<Message> ws;
        for (int f : froms)
            ws.push_back(join(f));
        for (size_t i = 0; i < froms.size(); i++) {
            int f = froms[i];
            if (server.clients[ws[i].slot].race == server.race_id)
                continue;
            send(f, from_slot(cm_restart, ws[i]));
            send(f, from_slot(cm_track_ack, ws[i]));
            Message ack = from_slot(cm_bike_ack, ws[i]);
            ack.index = last(f, sm_rider_info).index;
            send(f, ack);
            send(f, from_slot(cm_ready, ws[i]));
        }
        return ws;
    }
    void state(int from, const Message &w)
    {
        Message s = from_slot(cm_state, w);
        s.server_tick = server.tick;
        s.echo = server.tick + 1;
        send(from, s);
    }
    // Every reliable packet sent to `from` is acknowledged, as a client on a
    // good link does.
    void acknowledge_all(int from, const Message &w)
    {
        for (const Message &m : inbox[from])
            if (m.type == sm_reliable) {
                Message ack = from_slot(cm_acknowledge, w);
                ack.sequence = m.sequence;
                send(from, ack);
            }
    }
    void item(int from, const Message &w, const ReliableItem &it)
    {
        Message r = from_slot(cm_reliable, w);
        r.sequence = sequences[from]++;
        r.item = it;
        send(from, r);
    }
    // Distinct reliable items of `type` that reached `from` (resends once).
    std::vector<ReliableItem> items_to(int from, int type)
    {
        std::map<uint32_t, ReliableItem> by_sequence;
        for (const Message &m : inbox[from])
            if (m.type == sm_reliable && m.item.type == type)
                by_sequence[m.sequence] = m.item;
        std::vector<ReliableItem> out;
        for (auto &[s, it] : by_sequence)
            out.push_back(it);
        return out;
    }
    int texts_containing(int from, const std::string &part)
    {
        int n = 0;
        for (const ReliableItem &it : items_to(from, item_text))
            n += it.text.find(part) != std::string::npos;
        return n;
    }
    bool connected(const Message &w, int from)
    {
        const ServerClient &c = server.clients[w.slot];
        return c.phase != phase_free && same_address(c.address, peer(from));
    }
    double clock = 0;
    std::map<int, std::vector<Message>> inbox;
    std::map<int, uint32_t> sequences;
};

std::vector<uint8_t> rut_packet()
{
    ErosionEvent rut{32, 32, 1, 0, 15};
    uint8_t bytes[erosion_packet_max];
    return std::vector<uint8_t>(bytes, bytes + encode_erosion_packet(&rut, 1, 64, bytes));
}
} // namespace

// The same sender at an honest pace and as a flood: at the pace every line
// reaches every rider; the flood loses its own lines, then the flooder is
// dropped, and the riders who only listen keep their slots.
TEST_F(PeersTest, AChatFloodCostsTheFlooderAloneAndAnHonestPaceNothing)
{
    struct Case {
        const char *name;
        int lines;
        double every; // seconds between lines; 0: all at once
        bool flooder_dropped;
    } cases[] = {
        {"a line every two seconds", 30, 2, false},
        {"a line every half second", 40, 0.5, false},
        {"a flood", 2000, 0, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        clock = 0;
        inbox.clear();
        sequences.clear();
        std::vector<Message> w = join_all({0, 1, 2});
        for (int i = 0; i < k.lines && connected(w[0], 0); i++) {
            item(0, w[0], {item_text, 0, "line " + std::to_string(i), {}, {}});
            if (k.every > 0 || i % 50 == 49) {
                advance(k.every > 0 ? k.every : 0.01);
                for (int r = 0; r < 3; r++) {
                    state(r, w[r]);
                    acknowledge_all(r, w[r]);
                }
            }
        }
        advance(0.01);
        EXPECT_TRUE(connected(w[1], 1));
        EXPECT_TRUE(connected(w[2], 2));
        EXPECT_EQ(!connected(w[0], 0), k.flooder_dropped);
        int heard = texts_containing(1, ": line ");
        EXPECT_EQ(texts_containing(2, ": line "), heard);
        if (k.flooder_dropped) {
            EXPECT_LE(heard, 20) << "the budget's burst and a little more";
            EXPECT_EQ(last(0, sm_refused).text, "Dropped: too many items too fast\n");
        } else {
            EXPECT_EQ(heard, k.lines);
        }
    }
}

// Ruts over the budget are dropped for everybody alike, so every rider's
// ground stays the server's; the flooder goes, the others stay.
TEST_F(PeersTest, AnErosionFloodIsCutForEverybodyAlikeAndTheOthersStay)
{
    init_terrain(&terrain, 4, 2.0f);
    server.config.erode = 1024;
    std::vector<Message> w = join_all({0, 1, 2});
    for (double t = 0; t < server.config.warmup + 1; t += 0.25) {
        advance(0.25);
        for (int r = 0; r < 3; r++)
            state(r, w[r]);
    }
    ASSERT_EQ(server.phase, race_running);
    std::vector<uint8_t> packet = rut_packet();
    // Rider 1 sends five times as fast as an expert robot at the highest setting.
    for (int i = 0; i < 40; i++) {
        item(1, w[1], {item_erosion, server.race_id, "", {}, packet});
        advance(0.2);
        for (int r = 0; r < 3; r++) {
            state(r, w[r]);
            acknowledge_all(r, w[r]);
        }
    }
    EXPECT_EQ(server.ruts_packets, 40);
    for (int i = 0; i < 5000 && connected(w[0], 0); i++) {
        item(0, w[0], {item_erosion, server.race_id, "", {}, packet});
        if (i % 100 == 99) {
            advance(0.02);
            for (int r = 1; r < 3; r++) {
                state(r, w[r]);
                acknowledge_all(r, w[r]);
            }
        }
    }
    advance(0.02);
    EXPECT_FALSE(connected(w[0], 0));
    EXPECT_TRUE(connected(w[1], 1));
    EXPECT_TRUE(connected(w[2], 2));
    EXPECT_LT(server.ruts_packets, 40 + 400);
    EXPECT_EQ(static_cast<int>(items_to(1, item_erosion).size()), server.ruts_packets);
    EXPECT_EQ(static_cast<int>(items_to(2, item_erosion).size()), server.ruts_packets);
}

// A rider who never acknowledges another's chat is left out of it before
// his queue fills, and is not dropped for the other's talk; one who keeps
// up hears every line.
TEST_F(PeersTest, ARiderFallingBehindMissesChatButKeepsHisSlot)
{
    std::vector<Message> w = join_all({0, 1, 2});
    int lines = max_outgoing_reliable + 100;
    for (int i = 0; i < lines; i++) {
        item(0, w[0], {item_text, 0, "line " + std::to_string(i), {}, {}});
        advance(0.5);
        state(1, w[1]);
        acknowledge_all(0, w[0]);
        acknowledge_all(2, w[2]);
        state(2, w[2]);
        inbox[1].clear(); // rider 1 never acknowledges; what came is forgotten
        inbox[2].clear();
        inbox[0].clear();
    }
    EXPECT_TRUE(connected(w[0], 0));
    ASSERT_TRUE(connected(w[1], 1)) << "dropped for the other rider's chat";
    EXPECT_LE(server.clients[w[1].slot].out.packets.size(), static_cast<size_t>(max_outgoing_reliable / 4));
    EXPECT_LE(server.clients[w[2].slot].out.packets.size(), 4u);
}

// A hello from a racing rider's address with another seed (spoofed, or a
// second game behind it) leaves him riding while his states come; once he
// is silent for a while, it starts him again.
TEST_F(PeersTest, ASpoofedHelloDoesNotRemoveARiderWhoIsHeardFrom)
{
    std::vector<Message> w = join_all({0});
    for (int i = 0; i < 10; i++) {
        state(0, w[0]);
        Message h{};
        h.type = cm_hello, h.version = protocol_version, h.seed = 1000 + i;
        send(0, h);
        advance(0.1);
    }
    EXPECT_EQ(server.clients[w[0].slot].phase, phase_racing);
    EXPECT_EQ(server.clients[w[0].slot].nonce, w[0].nonce);
    advance(4); // silent
    Message again = hello(0, 77);
    EXPECT_EQ(server.clients[again.slot].seed, 77u) << "a silent rider's game may start again";
}

// The slots of one host are capped; a slot whose client never finishes its
// handshake expires however often its hello comes again, and the address
// then waits before it is answered.
TEST_F(PeersTest, HellosCannotHoldSlotsForEver)
{
    server.config.max_per_address = 3;
    // Peers 0, 256, 512, 768 share host 10.0.0.1.
    for (int p : {0, 256, 512})
        EXPECT_NE(hello(p, 5).nonce, 0u);
    Message h{};
    h.type = cm_hello, h.version = protocol_version, h.seed = 5;
    send(768, h);
    EXPECT_EQ(last(768, sm_refused).text, "Too many riders from your address\n");
    EXPECT_EQ(last(768, sm_welcome).type, 0);
    hello(1, 5); // another host is not counted with it
    EXPECT_EQ(last(1, sm_welcome).type, sm_welcome);
    // Re-sent every 0.9 s: the slots still expire, then the addresses wait.
    for (double t = 0; t < 8; t += 0.9) {
        for (int p : {0, 256, 512, 1})
            send(p, h);
        advance(0.9);
    }
    for (const ServerClient &c : server.clients)
        EXPECT_EQ(c.phase, phase_free);
    inbox.clear();
    send(0, h);
    EXPECT_EQ(last(0, sm_welcome).type, 0) << "cooling down";
    advance(25);
    send(0, h);
    EXPECT_EQ(last(0, sm_welcome).type, sm_welcome);
}

// Files are carried byte for byte, zero bytes too; transfers past a quota
// are refused with a line to the sender, and no buffer outlives its transfer.
TEST_F(PeersTest, FilesAreKeptWholeWithinTheirQuotas)
{
    char home[] = "/tmp/trialto-peers-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    server.config.home = home;
    server.config.accept_files = true;
    server.config.files_per_rider = 2;
    server.config.file_mib_per_rider = 1;
    std::vector<Message> w = join_all({0});
    auto command = [&](const std::string &text, double seconds = 0.3) {
        item(0, w[0], {item_command, 0, text, {}, {}});
        advance(seconds);
        acknowledge_all(0, w[0]);
        inbox[0].erase(inbox[0].begin(), inbox[0].end() - std::min<size_t>(inbox[0].size(), 200));
    };
    std::string binary("\x00\x01\x02\x00zero\x00", 10);
    for (int i = 0; i < 300; i++)
        binary += static_cast<char>(i * 7);
    auto send_file = [&](const std::string &bytes, const std::string &name) {
        command("sendfile");
        for (size_t at = 0; at < bytes.size(); at += 256)
            command("sendpart -" + bytes.substr(at, 256));
        command("namefile " + name);
    };
    std::string incoming = std::string(home) + "/incoming/";
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    send_file(binary, "one.bin");
    EXPECT_EQ(read(incoming + "one.bin"), binary);
    EXPECT_EQ(file_buffer_bytes(), 0u);
    // Past the rider's bytes: refused part-way, the buffer given back.
    command("sendfile");
    std::string big(900, 'x');
    for (int i = 0; i < 1200; i++)
        command("sendpart -" + big, 1.0 / 8);
    EXPECT_EQ(file_buffer_bytes(), 0u);
    EXPECT_GE(texts_containing(0, "File refused: 1 MiB per rider at most"), 1);
    std::vector<ReliableItem> told = items_to(0, item_command);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().text, "senddenied");
    command("namefile big.bin");
    EXPECT_FALSE(std::filesystem::exists(incoming + "big.bin"));
    // Past the rider's count.
    send_file("two", "two.txt");
    EXPECT_EQ(read(incoming + "two.txt"), "two");
    command("sendfile");
    EXPECT_EQ(items_to(0, item_command).back().text, "senddenied");
    EXPECT_GE(texts_containing(0, "File refused: 2 files per rider at most"), 1);
    // A write that fails is no success: the folder is a file now.
    server.config.files_per_rider = 10;
    std::filesystem::remove_all(incoming);
    std::ofstream(std::string(home) + "/incoming") << "in the way";
    send_file("three", "three.txt");
    EXPECT_GE(texts_containing(0, "File not kept: the server could not write it"), 1);
    EXPECT_EQ(server.files_kept, 2);
    std::filesystem::remove_all(home);
}

// One peer's lines are cut to a few per window; the rest are counted and
// said in one line once the window is over.
TEST_F(PeersTest, LogLinesAboutOnePeerAreRateLimited)
{
    server.quiet = false;
    fflush(stdout);
    char path[] = "/tmp/trialto-peers-log-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    int saved = dup(1);
    dup2(fd, 1);
    for (int i = 0; i < 500; i++) {
        peer_log(peer(0), "Client %d at %s started again", 0, "10.0.0.1:2000");
        advance(0.002);
    }
    peer_log(peer(1), "Client %d at %s started again", 1, "10.0.0.2:2001");
    advance(11);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    remove(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[5].find("Client 1 at 10.0.0.2:2001 started again"), std::string::npos);
    EXPECT_NE(lines[6].find("Client 0 at 10.0.0.1:2000 started again ... and 495 more like it"), std::string::npos)
        << lines[6];
}
