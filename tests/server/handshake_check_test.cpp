// The server's own check of what a client brings to the race, against a
// scripted client that skips the client's checks: the fixed files' digest in
// the client info and the track hash in the ready message must be ours, an
// old client is told the versions differ, and a rider never races before a
// ready message with the right track.
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

#include "race/race.h"
#include "server/server.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
// Plays the client's side of the handshake by passing encoded messages straight to server_receive,
// with no socket. The server's answers come back through its send hook, which decodes them into an
// inbox per client. A test goes through hello, client info and track acknowledgement with the
// helpers, spoils or skips one step, and then checks the newest answer and the phase of the slot.
// The client number ties it together: it sets the peer address here and is recovered from that
// address when an answer arrives.
NetAddress peer(int i)
{
    NetAddress a{};
    a.in.sin_family = AF_INET;
    a.in.sin_addr.s_addr = htonl(0x0a000001 + i);
    a.in.sin_port = htons(static_cast<uint16_t>(3000 + i));
    return a;
}

class HandshakeCheck : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        create_physics_world();
        init_terrain(&terrain, 6, 2.0f);
        parse_timing_gates("checkpoints:\n"
                           "10 [128 0 50] [0 0 1]\n"
                           "10 [128 0 110] [0 0 1]\n"
                           "firstlap:\n0 1\nnormallap:\n0 1\n");
        ServerConfig config;
        config.max_riders = 3;
        config.warmup = 10;
        config.laps = 1;
        server = Server{};
        start_server(config);
        server.quiet = true;
        server.track_dir = "kelvasand";
        // Neighbouring bytes differ, and the cast wraps values past 255.
        for (int i = 0; i < hash_bytes; i++)
            server.hash[i] = static_cast<uint8_t>(i * 7 + 1);
        // Subtracting the base address undoes peer(): 0x0a000003 gives inbox 2. A message that
        // does not decode fails the test and is not stored, as the ASSERT leaves only this lambda.
        server.send = [this](const uint8_t *bytes, int n, const NetAddress &to) {
            Message m;
            ASSERT_TRUE(decode_server_message(bytes, n, &m));
            inbox[ntohl(to.in.sin_addr.s_addr) - 0x0a000001].push_back(m);
        };
        // Comes after the track name, hash and send hook are set, so the race opens with them in
        // place.
        open_next_race();
    }
    // The gate progress of each slot is freed before race is reset, which would lose the pointers,
    // and the bikes go before the physics world.
    void TearDown() override
    {
        free_terrain_arrays(&terrain);
        terrain = {};
        destroy_race_bikes();
        for (RaceSlot &s : race.slots)
            free_gate_progress(&s.gates);
        race = {};
        race_seams = {};
        free_timing_gates();
        destroy_physics_world();
    }
    void send(int from, const Message &m)
    {
        uint8_t bytes[max_datagram];
        int n = encode_client_message(m, bytes);
        ASSERT_GT(n, 0);
        server_receive(bytes, n, peer(from));
    }
    // Searches from the newest message back. If none has the type, the blank Message has type 0,
    // which the tests read as "never sent".
    Message last(int from, int type)
    {
        for (auto it = inbox[from].rbegin(); it != inbox[from].rend(); ++it)
            if (it->type == type)
                return *it;
        return Message{};
    }
    Message welcome(int from, uint32_t version = protocol_version)
    {
        Message h{};
        h.type = cm_hello, h.version = version, h.seed = 70 + from;
        send(from, h);
        return last(from, sm_welcome);
    }
    // Copies slot, nonce and race id from the welcome and fills in the right digest and track
    // hash, so a test need only spoil the one field it is about.
    Message from_slot(int type, const Message &w)
    {
        Message m{};
        m.type = type, m.slot = w.slot, m.nonce = w.nonce, m.race = server.race_id;
        fixed_files_digest(m.fixed_digest);
        memcpy(m.hash, server.hash, hash_bytes);
        return m;
    }
    // Client info to placed; the ready message is the caller's.
    Message introduce(int from, const uint8_t *digest = nullptr)
    {
        Message w = welcome(from);
        Message info = from_slot(cm_client_info, w);
        // The proof depends on the nonce, so it can only be made after the welcome.
        password_proof("", w.nonce, info.proof);
        if (digest)
            memcpy(info.fixed_digest, digest, hash_bytes);
        info.text = "yz250f(2017)\n7\nScript";
        send(from, info);
        // A refused client sends no track acknowledgement, but the caller still gets the welcome,
        // to look up which slot was freed.
        if (last(from, sm_refused).type == sm_refused)
            return w;
        send(from, from_slot(cm_track_ack, w));
        return w;
    }
    std::map<int, std::vector<Message>> inbox;
};

TEST_F(HandshakeCheck, AClientInfoWithAnotherFixedFilesDigestIsRefusedAndItsSlotFreed)
{
    uint8_t edited[hash_bytes];
    fixed_files_digest(edited);
    // One flipped bit is enough to make the digest differ.
    edited[5] ^= 0x40;
    Message w = introduce(0, edited);
    EXPECT_EQ(last(0, sm_refused).text, "Fixed file mismatch\n");
    EXPECT_EQ(last(0, sm_race).type, 0) << "no race for a refused rider";
    EXPECT_EQ(server.clients[w.slot].phase, phase_free);
    // Sent again, it finds no slot: no second refusal, no second log line.
    size_t answers = inbox[0].size();
    Message info = from_slot(cm_client_info, w);
    memcpy(info.fixed_digest, edited, hash_bytes);
    send(0, info);
    EXPECT_EQ(inbox[0].size(), answers);
}

TEST_F(HandshakeCheck, AReadyWithAnotherTrackHashIsRefusedWithTheTrackName)
{
    Message w = introduce(1);
    ASSERT_EQ(last(1, sm_placed).type, sm_placed);
    Message ready = from_slot(cm_ready, w);
    // The digest stays right, so only the track hash can cause the refusal.
    ready.hash[19] ^= 1;
    send(1, ready);
    EXPECT_EQ(last(1, sm_refused).text, "Client track modified - does not match server's track (kelvasand)\n");
    EXPECT_EQ(server.clients[w.slot].phase, phase_free);
}

TEST_F(HandshakeCheck, OnlyAReadyWithOurTrackLetsARiderRace)
{
    Message w = introduce(2);
    ASSERT_EQ(last(2, sm_placed).type, sm_placed);
    Message state = from_slot(cm_state, w);
    // The early state message must neither start the rider nor cost the slot: the same slot goes
    // on to race once the ready message arrives.
    send(2, state); // a scripted client skipping the ready message
    EXPECT_EQ(server.clients[w.slot].phase, phase_placed);
    send(2, from_slot(cm_ready, w));
    EXPECT_EQ(server.clients[w.slot].phase, phase_racing);
    EXPECT_EQ(last(2, sm_refused).type, 0);
}

TEST_F(HandshakeCheck, AnOlderClientIsToldTheVersionsDiffer)
{
    // The refusal comes in place of a welcome, so this client never gets a slot or nonce to go on
    // with.
    welcome(0, protocol_version - 1);
    EXPECT_EQ(last(0, sm_welcome).type, 0);
    EXPECT_EQ(last(0, sm_refused).text, "Server version does not match client version\n");
}
} // namespace
