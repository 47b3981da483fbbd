// Every message and item survives encoding and decoding unchanged, and the
// decoder refuses what is short, long, out of range or unknown.
#include <cstring>
#include <gtest/gtest.h>

#include "net/protocol.h"

namespace
{
// Byte i is seed * 7 + i cut to eight bits, so seed 1 gives 7, 8, 9 and seed 2 gives 14, 15, 16.
// Neighbouring bytes differ and each seed starts elsewhere, so a shifted copy or two states
// swapped between entries shows up in the comparison.
RiderState some_state(int seed)
{
    RiderState s;
    for (int i = 0; i < rider_state_size; i++)
        s.bytes[i] = static_cast<uint8_t>(seed * 7 + i);
    return s;
}

// An erosion packet is 17 bytes followed by whole 4-byte events, here three of them, 29 bytes in
// all. The first byte is the format and has to be 1; the decoder refuses 2.
std::vector<uint8_t> erosion_bytes()
{
    std::vector<uint8_t> e(17 + 4 * 3, 9);
    e[0] = 1;
    return e;
}

// Starts a client message with distinct non-zero values in slot, nonce and race. A message that
// does not carry one of these must have it set back to 0 before a round trip, because expect_same
// compares the field even when it was not sent.
Message msg(int type)
{
    Message m{};
    m.type = type;
    m.slot = 7;
    m.nonce = 0xdeadbeef;
    m.race = 3;
    return m;
}

struct Case {
    const char *name;
    bool from_server;
    Message m;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    auto client = [&](const char *name, Message m) { c.push_back({name, false, m}); };
    auto server = [&](const char *name, Message m) { c.push_back({name, true, m}); };
    Message m = msg(cm_hello);
    m.slot = m.nonce = m.race = 0;
    m.password_given = 1, m.version = protocol_version, m.seed = 0x12345678;
    client("hello", m);
    m = msg(cm_client_info);
    m.race = 0;
    m.proof[0] = 1, m.proof[3] = 4, m.seed = 99, m.text = "ktm|a|b|c|d\n12\nAnna";
    client("client info", m);
    client("track ack", msg(cm_track_ack));
    m = msg(cm_bike_ack), m.index = 160;
    client("bike ack", m);
    client("ready", msg(cm_ready));
    m = msg(cm_state), m.server_tick = 5000, m.echo = 4990, m.state = some_state(1);
    client("state", m);
    client("restart", msg(cm_restart));
    m = msg(cm_disconnect), m.race = 0;
    client("disconnect", m);
    m = msg(cm_acknowledge), m.race = 0, m.sequence = 42;
    client("acknowledge", m);
    m = msg(cm_reliable), m.race = 0, m.sequence = 8;
    m.item = {item_rider_info, 0, "ktm\n7\nBo", {}, {}};
    client("reliable rider info", m);
    // A client's gate passage travels without a slot, so it is given as -1 here and expect_same
    // leaves the slot out for this direction.
    m.item = {item_gates, 3, "", {{-1, 17, 9000}}, {}};
    client("reliable gate", m);
    m.item = {item_command, 0, "sendfile x", {}, {}};
    client("reliable command", m);
    m.item = {item_erosion, 3, "", {}, erosion_bytes()};
    client("reliable erosion", m);

    // Server messages start from zeros rather than from msg(), so a case sets just the fields its
    // message carries.
    auto s = [](int type) {
        Message m{};
        m.type = type;
        return m;
    };
    server("full", s(sm_full));
    m = s(sm_welcome), m.slot = 159, m.nonce = 77, m.version = server_version;
    server("welcome", m);
    m = s(sm_race), m.race = 2, m.duration = 128 * 60, m.laps = 2, m.start_tick = 1700, m.text = "zaroviruru";
    for (int i = 0; i < hash_bytes; i++)
        m.hash[i] = static_cast<uint8_t>(i * 13);
    server("race", m);
    m = s(sm_rider_info), m.race = 2, m.index = 4, m.text = "ktm\n7\nBo";
    server("rider info", m);
    // The start gate goes up to 160, one more than a rider's slot: index 160 passes here but is
    // refused in a rider info.
    m = s(sm_placed), m.race = 2, m.index = 160, m.text = "ktm\n7\nBo";
    server("placed in warmup", m);
    m = s(sm_time), m.race = 2, m.server_tick = 100, m.echo = 0;
    server("time", m);
    m = s(sm_states), m.race = 2, m.server_tick = 100, m.echo = 96;
    // The entries sit at the ends of their ranges: slots 0 and 159, and a ping of 65535, the most
    // that 16 bits hold. The different states show whether each entry keeps its own.
    m.entries = {{0, 3, 90, some_state(2)}, {159, 65535, 91, some_state(3)}};
    server("states", m);
    // The largest states message must still fit in max_datagram bytes, which is all the buffer in
    // the round trip has.
    m.entries.assign(max_state_entries, {1, 2, 3, some_state(4)});
    server("states full", m);
    m = s(sm_value), m.value = 0xffffffff;
    server("value", m);
    m = s(sm_restart), m.race = 4;
    server("restart", m);
    server("disconnected", s(sm_disconnected));
    m = s(sm_refused), m.text = "Wrong password";
    server("refused", m);
    m = s(sm_acknowledge), m.sequence = 5;
    server("acknowledge", m);
    m = s(sm_redirect), m.seed = 11, m.text = "other.example:19801";
    server("redirect", m);
    m = s(sm_reliable), m.sequence = 1;
    m.item = {item_text, 0, "Anna: hello", {}, {}};
    server("reliable text", m);
    m.item = {item_gates, 2, "", {{1, 0, 2000}, {5, 12, 9000}}, {}};
    server("reliable gates", m);
    m.item = {item_command, 0, "knockout 128 256", {}, {}};
    server("reliable command", m);
    m.item = {item_erosion, 2, "", {}, erosion_bytes()};
    server("reliable erosion", m);
    return c;
}

// Compares the fields whatever the message's type, so a value that turns up in a field the message
// does not carry fails too. An ASSERT leaves just this function, so a failed size check keeps the
// loops from indexing past the shorter vector while the caller goes on to its next case.
void expect_same(const Message &a, const Message &b, const char *name, bool from_server)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_EQ(a.nonce, b.nonce);
    EXPECT_EQ(a.race, b.race);
    EXPECT_EQ(a.password_given, b.password_given);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(0, memcmp(a.proof, b.proof, 4));
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.laps, b.laps);
    EXPECT_EQ(a.start_tick, b.start_tick);
    EXPECT_EQ(0, memcmp(a.hash, b.hash, hash_bytes));
    EXPECT_EQ(a.server_tick, b.server_tick);
    EXPECT_EQ(a.echo, b.echo);
    EXPECT_EQ(0, memcmp(a.state.bytes, b.state.bytes, rider_state_size));
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t i = 0; i < a.entries.size(); i++) {
        EXPECT_EQ(a.entries[i].slot, b.entries[i].slot);
        EXPECT_EQ(a.entries[i].ping, b.entries[i].ping);
        EXPECT_EQ(a.entries[i].tick, b.entries[i].tick);
        EXPECT_EQ(0, memcmp(a.entries[i].state.bytes, b.entries[i].state.bytes, rider_state_size));
    }
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.item.type, b.item.type);
    EXPECT_EQ(a.item.race, b.item.race);
    EXPECT_EQ(a.item.text, b.item.text);
    EXPECT_EQ(a.item.erosion, b.item.erosion);
    ASSERT_EQ(a.item.passages.size(), b.item.passages.size());
    for (size_t i = 0; i < a.item.passages.size(); i++) {
        if (from_server) {
            EXPECT_EQ(a.item.passages[i].slot, b.item.passages[i].slot);
        }
        EXPECT_EQ(a.item.passages[i].position, b.item.passages[i].position);
        EXPECT_EQ(a.item.passages[i].time, b.item.passages[i].time);
    }
}

int encode(const Case &c, uint8_t *out)
{
    return c.from_server ? encode_server_message(c.m, out) : encode_client_message(c.m, out);
}

bool decode(bool from_server, const uint8_t *in, int n, Message *out)
{
    return from_server ? decode_server_message(in, n, out) : decode_client_message(in, n, out);
}
} // namespace

TEST(Codec, EveryMessageAndItemRoundTrips)
{
    for (const Case &c : cases()) {
        uint8_t bytes[max_datagram];
        int n = encode(c, bytes);
        ASSERT_GT(n, 0) << c.name;
        EXPECT_EQ(bytes[0], c.m.type) << c.name;
        Message back;
        ASSERT_TRUE(decode(c.from_server, bytes, n, &back)) << c.name;
        expect_same(c.m, back, c.name, c.from_server);
    }
}

TEST(Codec, FixedLengthsAreTheProtocols)
{
    struct Length {
        int type;
        int bytes;
    };
    // These are lengths on the wire, type byte included. A changed field width fails here even
    // when encoder and decoder still agree with each other and the round trip passes.
    const Length lengths[] = {{cm_hello, 21}, {cm_track_ack, 13}, {cm_bike_ack, 17}, {cm_ready, 33},
                              {cm_state, 60}, {cm_restart, 13},   {cm_disconnect, 9}, {cm_acknowledge, 13}};
    for (const Length &l : lengths) {
        uint8_t bytes[max_datagram];
        EXPECT_EQ(encode_client_message(msg(l.type), bytes), l.bytes) << l.type;
    }
    uint8_t bytes[max_datagram];
    Message info = msg(cm_client_info);
    info.text = "abc";
    EXPECT_EQ(encode_client_message(info, bytes), 41 + 3);
}

TEST(Codec, EveryShorterOrLongerCopyOfAFixedMessageIsRefused)
{
    for (const Case &c : cases()) {
        // The eight spare bytes let the checks below pass lengths of n + 1 and max_datagram + 1
        // while the memory behind them really exists, zeroed.
        uint8_t bytes[max_datagram + 8] = {};
        int n = encode(c, bytes);
        Message back;
        for (int cut = 0; cut < n; cut++) {
            bool ok = decode(c.from_server, bytes, cut, &back);
            // Texts run to the end, a states message keeps the entries it
            // holds, and an erosion packet may hold fewer points.
            bool open_ended = !c.m.text.empty() || !c.m.item.text.empty() || c.m.type == sm_states ||
                              c.m.type == sm_refused || (c.m.item.type == item_erosion && cut % 4 == n % 4);
            // Open-ended cases are still decoded at each cut, but either answer is accepted. The
            // erosion packet counts as open-ended just where cut and n leave the same remainder by
            // 4: taking off 4 or 8 bytes drops whole events, while taking off 1, 2 or 3 splits one
            // and must be refused.
            if (!open_ended) {
                EXPECT_FALSE(ok) << c.name << " cut to " << cut;
            }
        }
        if (c.m.text.empty() && c.m.item.text.empty() && c.m.type != sm_refused && c.m.type != sm_states &&
            c.m.item.type != item_erosion) {
            EXPECT_FALSE(decode(c.from_server, bytes, n + 1, &back)) << c.name << " one byte long";
        }
        EXPECT_FALSE(decode(c.from_server, bytes, max_datagram + 1, &back)) << c.name;
    }
}

TEST(Codec, AStatesCountBeyondTheBytesKeepsWhatIsThereAndSaysSo)
{
    Message m{};
    m.type = sm_states;
    m.entries = {{1, 0, 10, some_state(1)}, {2, 0, 11, some_state(2)}};
    uint8_t bytes[max_datagram];
    int n = encode_server_message(m, bytes);
    // There are 17 bytes up to and including the count, then 47 for each entry: 111 here. Without
    // the last byte 93 remain for entries, one whole entry and 46 bytes of the second, so one is
    // kept and entries_cut is set.
    ASSERT_EQ(n, 17 + 47 * 2);
    Message back;
    ASSERT_TRUE(decode_server_message(bytes, n - 1, &back));
    EXPECT_EQ(back.entries.size(), 1u);
    EXPECT_TRUE(back.entries_cut);
    bytes[13] = 0xff, bytes[14] = 0xff, bytes[15] = 0xff, bytes[16] = 0xff; // count 4 billion
    // The decoder has to bound the entries by the bytes that came, not by the count. Because back
    // still holds the entry of the first decode, a size of 2 rather than 3 also shows that old
    // entries are replaced.
    ASSERT_TRUE(decode_server_message(bytes, n, &back));
    EXPECT_EQ(back.entries.size(), 2u);
    EXPECT_TRUE(back.entries_cut);
}

TEST(Codec, NumbersOutOfRangeSpoilTheMessage)
{
    struct Bad {
        const char *name;
        bool from_server;
        Message m;
    };
    std::vector<Bad> bad;
    Message m{};
    m.type = sm_welcome, m.slot = 160;
    bad.push_back({"welcome slot 160", true, m});
    m = {}, m.type = sm_placed, m.index = 161;
    bad.push_back({"start gate 161", true, m});
    m = {}, m.type = sm_rider_info, m.index = 160, m.text = "x";
    bad.push_back({"rider info slot 160", true, m});
    m = {}, m.type = sm_time, m.server_tick = -1;
    bad.push_back({"server tick beyond range", true, m});
    m = {}, m.type = sm_race, m.text = std::string(151, 'a');
    bad.push_back({"track name too long", true, m});
    m = {}, m.type = sm_race;
    bad.push_back({"no track name", true, m});
    m = {}, m.type = sm_reliable, m.item = {item_gates, 0, "", {{160, 1, 1}}, {}};
    bad.push_back({"gate slot 160", true, m});
    m.item = {item_gates, 0, "", {{1, max_gate_position, 1}}, {}};
    bad.push_back({"gate position beyond range", true, m});
    // Each of the two erosion packets has one thing wrong: 18 bytes of 1 have the right format but
    // a single byte after the first 17, while 17 bytes of 2 have a length without events but the
    // wrong format.
    m.item = {item_erosion, 0, "", {}, std::vector<uint8_t>(18, 1)};
    bad.push_back({"erosion packet of odd length", true, m});
    m.item = {item_erosion, 0, "", {}, std::vector<uint8_t>(17, 2)};
    bad.push_back({"erosion packet of another format", true, m});
    m = msg(cm_bike_ack), m.index = 161;
    bad.push_back({"acknowledged index 161", false, m});
    m = msg(cm_ready), m.slot = 200;
    bad.push_back({"client slot 200", false, m});
    m = msg(cm_reliable), m.item = {item_gates, 0, "", {{-1, 1, -5}}, {}};
    bad.push_back({"negative gate time", false, m});
    for (const Bad &b : bad) {
        uint8_t bytes[max_datagram];
        int n = b.from_server ? encode_server_message(b.m, bytes) : encode_client_message(b.m, bytes);
        // The encoder has to write the bad value as it stands. If it gave no bytes, the case would
        // say nothing of the decoder.
        ASSERT_GT(n, 0) << b.name;
        Message back;
        EXPECT_FALSE(decode(b.from_server, bytes, n, &back)) << b.name;
    }
}

TEST(Codec, UnknownTypesAndEmptyDatagramsAreRefused)
{
    uint8_t bytes[32] = {};
    Message back;
    // A length of 13 is that of real messages such as cm_restart, so it is the type that gets
    // these refused and not their size.
    for (int type : {1, 2, 4, 6, 8, 10, 12, 13, 16, 19, 25, 200}) {
        bytes[0] = static_cast<uint8_t>(type);
        EXPECT_FALSE(decode_client_message(bytes, 13, &back)) << type;
    }
    for (int type : {0, 3, 5, 7, 9, 12, 19, 200}) {
        bytes[0] = static_cast<uint8_t>(type);
        EXPECT_FALSE(decode_server_message(bytes, 13, &back)) << type;
    }
    EXPECT_FALSE(decode_server_message(bytes, 0, &back));
    EXPECT_FALSE(decode_client_message(bytes, 0, &back));
}

TEST(Codec, TextsStopAtAZeroByte)
{
    // The text ends up as the two characters before the zero. The x after it is dropped, yet the
    // message is still accepted.
    uint8_t bytes[] = {sm_refused, 'n', 'o', 0, 'x'};
    Message back;
    ASSERT_TRUE(decode_server_message(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.text, "no");
}
