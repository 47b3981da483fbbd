// Tests made from the protocol's list (net/messages.def): every message and
// every reliable item, filled field by field from its list entry, travels
// unchanged; every prefix of its encoding is refused or decodes to exactly
// what the prefix holds; a value just out of any field's range never
// arrives; and a type the list lacks is never accepted.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace
{
// Field values at the edge of their ranges. Each range-checked field is a
// spoil point, numbered in list order: the point numbered `spoil` gets a
// value just out of range instead.
struct Filler {
    // Points are counted from 1, so 0 matches none and the filler gives nothing but valid values.
    int spoil = 0;
    int points = 0;
    int item = 0; // which item of the direction a reliable message carries
    bool carries_item = false;
    uint32_t counter = 0;

    // Counts a point on each call, so a field must call it the same number of times and in the
    // same order whether or not it is spoiled. Otherwise the number given in spoil would land on
    // another field.
    bool spoiled() { return ++points == spoil; }
    // The first numbers are 0x81010101 and 0x82020202. The top bit is set, which shows up a value
    // narrowed on the way, and two swapped fields differ.
    uint32_t number() { return 0x80000000u + 0x01010101u * ++counter; }
    long long below(long long limit) { return spoiled() ? limit : limit - 1; }
    void bytes(uint8_t *out, int n)
    {
        counter++;
        for (int i = 0; i < n; i++)
            out[i] = static_cast<uint8_t>(counter * 31 + i * 7 + 1);
    }
    std::string short_text(int bound)
    {
        // Both points are counted before either is used, so the count is the same for each
        // outcome. With a bound of 150 the text has 150 characters, 151 when the first point is
        // spoiled and none when the second is; an empty text is out of range too.
        bool too_long = spoiled(), empty = spoiled();
        return empty ? "" : std::string(static_cast<size_t>(bound + (too_long ? 1 : 0)), 'a');
    }
    RiderState state()
    {
        RiderState s;
        bytes(s.bytes, rider_state_size);
        return s;
    }
    std::vector<StateEntry> entries()
    {
        // The first entry has the highest values, the second the lowest, the third ordinary ones.
        // Braces are evaluated left to right, so each state takes the next counter and the three
        // differ.
        return {{slot_count - 1, 0xffff, max_tick - 1, state()}, {0, 0, 0, state()}, {17, 300, 12345, state()}};
    }
    GatePassage passage(bool with_slot)
    {
        // A passage without a slot keeps -1, which is also what the decoder has to give back, as
        // expect_same_passages compares the slot in both directions.
        GatePassage p{-1, 0, 0};
        if (with_slot)
            p.slot = static_cast<int>(below(slot_count));
        p.position = static_cast<int>(below(max_gate_position));
        p.time = static_cast<int>(below(max_tick));
        return p;
    }
    std::vector<uint8_t> erosion()
    {
        std::vector<uint8_t> e(17 + 4 * 3);
        bytes(e.data(), static_cast<int>(e.size()));
        // Set after bytes(), which fills this byte too. The second point adds one byte to the 29,
        // so that 13 bytes follow the first 17 and no longer divide by 4.
        e[0] = spoiled() ? 2 : 1; // the only format
        if (spoiled())
            e.push_back(0); // not whole events
        return e;
    }
};

// ---- Filling: each field of the list as a value at its range's edge ----

#define U32(f) o.f = fill.number();
#define BELOW(f, limit) o.f = static_cast<decltype(o.f)>(fill.below(limit));
#define FLAG(f) o.f = 1;
#define RESERVED(n)
#define BYTES(f, n) fill.bytes(o.f, n);
#define TEXT(f) o.f = "ktm|a|b|c|d\n12\nAnna\twith a tab";
#define SHORT_TEXT(f, bound, sender_checks) o.f = fill.short_text(bound);
#define STATE_ENTRIES(f) o.f = fill.entries();
#define ONE_PASSAGE(f) o.f = {fill.passage(false)};
// Each passage adds three spoil points, six in all, in a fixed order because braces are evaluated
// left to right.
#define PASSAGES(f) o.f = {fill.passage(true), fill.passage(true)};
#define EROSION(f) o.f = fill.erosion();
#define ITEM(f, from_server) fill_item(fill, from_server, &o.f);
// The fields of a list entry are a run of the macros above, which expand to statements on o and
// fill. That is why fill_item and fill_message both have to use these two names.
#define FILL_CASE(type, name, fields)                                                                                  \
    case type:                                                                                                         \
        fields break;

// The types come in list order. Filler::item and Case::item are indexes into this vector for their
// direction, not types.
std::vector<int> item_types(bool from_server)
{
    std::vector<int> types;
// The list is included again and again with other entry macros defined, and the kinds not wanted
// are left undefined here. It therefore has to give those an empty meaning and drop the entry
// macros at its end, while leaving the field macros alone for the next include.
#define ITEM_BOTH_WAYS(type, name, fields) types.push_back(type);
#define ITEM_FROM_CLIENT(type, name, fields)                                                                           \
    if (!from_server)                                                                                                  \
        types.push_back(type);
#define ITEM_FROM_SERVER(type, name, fields)                                                                           \
    if (from_server)                                                                                                   \
        types.push_back(type);
#include "net/messages.def"
    return types;
}

void fill_item(Filler &fill, bool from_server, ReliableItem *item)
{
    ReliableItem &o = *item;
    o = {};
    o.type = item_types(from_server).at(static_cast<size_t>(fill.item));
    fill.carries_item = true;
    if (from_server) {
        switch (o.type) {
#define ITEM_BOTH_WAYS FILL_CASE
#define ITEM_FROM_SERVER FILL_CASE
#include "net/messages.def"
        }
    } else {
        switch (o.type) {
#define ITEM_BOTH_WAYS FILL_CASE
#define ITEM_FROM_CLIENT FILL_CASE
#include "net/messages.def"
        }
    }
}

Message fill_message(Filler &fill, bool from_server, int type)
{
    Message o{};
    o.type = type;
    if (from_server) {
        switch (type) {
#define SERVER_MESSAGE FILL_CASE
#include "net/messages.def"
        }
    } else {
        switch (type) {
#define CLIENT_MESSAGE FILL_CASE
#include "net/messages.def"
        }
    }
    return o;
}

#undef FILL_CASE
#undef U32
#undef BELOW
#undef FLAG
#undef RESERVED
#undef BYTES
#undef TEXT
#undef SHORT_TEXT
#undef STATE_ENTRIES
#undef ONE_PASSAGE
#undef PASSAGES
#undef EROSION
#undef ITEM

// ---- Comparing: each field of the list as what must have arrived ----

// `missing` bytes were cut from the end of the encoding; only the last,
// open-ended field may lose them, and it then holds just what is left.
struct Tail {
    int missing;
    // Set by the open-ended field once it has accounted for the missing bytes. If nothing set it,
    // compare() reports the accepted prefix, as the bytes were then lost from a field of fixed
    // size.
    bool absorbed = false;

    void text(const std::string &sent, const std::string &got)
    {
        // More bytes missing than the text has means the cut went into the fields before it, and
        // such a prefix must be refused. Otherwise the text is just shorter: Anna with 2 bytes
        // missing arrives as An.
        ASSERT_LE(missing, static_cast<int>(sent.size())) << "accepted with a fixed field cut";
        EXPECT_EQ(got, sent.substr(0, sent.size() - static_cast<size_t>(missing)));
        absorbed = true;
    }
    void bytes(const std::vector<uint8_t> &sent, const std::vector<uint8_t> &got)
    {
        ASSERT_LE(missing, static_cast<int>(sent.size())) << "accepted with a fixed field cut";
        EXPECT_EQ(got, std::vector<uint8_t>(sent.begin(), sent.end() - missing));
        absorbed = true;
    }
    void entries(const Message &sent, const Message &got)
    {
        // A partly cut entry is lost whole, so the division below rounds down. With three entries
        // of 47 bytes and 50 bytes missing, 91 are left and hold one entry. A negative result
        // means the cut reached the count, which has to be refused.
        int held_bytes = static_cast<int>(sent.entries.size()) * state_entry_bytes - missing;
        ASSERT_GE(held_bytes, 0) << "accepted with the count cut";
        size_t held = static_cast<size_t>(held_bytes / state_entry_bytes);
        ASSERT_EQ(got.entries.size(), held);
        for (size_t i = 0; i < held; i++) {
            EXPECT_EQ(got.entries[i].slot, sent.entries[i].slot);
            EXPECT_EQ(got.entries[i].ping, sent.entries[i].ping);
            EXPECT_EQ(got.entries[i].tick, sent.entries[i].tick);
            EXPECT_EQ(0, memcmp(got.entries[i].state.bytes, sent.entries[i].state.bytes, rider_state_size));
        }
        EXPECT_EQ(got.entries_cut, held < sent.entries.size());
        absorbed = true;
    }
};

void expect_same_passages(const std::vector<GatePassage> &sent, const std::vector<GatePassage> &got)
{
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++) {
        EXPECT_EQ(got[i].slot, sent[i].slot);
        EXPECT_EQ(got[i].position, sent[i].position);
        EXPECT_EQ(got[i].time, sent[i].time);
    }
}

void compare_item(const ReliableItem &sent, const ReliableItem &got, bool from_server, Tail &tail);

#define U32(f) EXPECT_EQ(got.f, sent.f) << #f;
#define BELOW(f, limit) EXPECT_EQ(got.f, sent.f) << #f;
#define FLAG(f) EXPECT_EQ(got.f != 0, sent.f != 0) << #f;
#define RESERVED(n)
#define BYTES(f, n) EXPECT_EQ(0, memcmp(got.f, sent.f, n)) << #f;
#define TEXT(f) tail.text(sent.f, got.f);
#define SHORT_TEXT(f, bound, sender_checks) tail.text(sent.f, got.f);
#define STATE_ENTRIES(f) tail.entries(sent, got);
// Passages get no tail, so a prefix accepted with some of their bytes gone leaves absorbed false
// and fails in compare().
#define ONE_PASSAGE(f) expect_same_passages(sent.f, got.f);
#define PASSAGES(f) expect_same_passages(sent.f, got.f);
#define EROSION(f) tail.bytes(sent.f, got.f);
// The same tail goes on into the item, so an open-ended field there can account for bytes cut from
// the whole message.
#define ITEM(f, from_server) compare_item(sent.f, got.f, from_server, tail);
#define COMPARE_CASE(type, name, fields)                                                                               \
    case type:                                                                                                         \
        fields break;

void compare_item(const ReliableItem &sent, const ReliableItem &got, bool from_server, Tail &tail)
{
    ASSERT_EQ(got.type, sent.type);
    if (from_server) {
        switch (sent.type) {
#define ITEM_BOTH_WAYS COMPARE_CASE
#define ITEM_FROM_SERVER COMPARE_CASE
#include "net/messages.def"
        }
    } else {
        switch (sent.type) {
#define ITEM_BOTH_WAYS COMPARE_CASE
#define ITEM_FROM_CLIENT COMPARE_CASE
#include "net/messages.def"
        }
    }
}

void compare_message(const Message &sent, const Message &got, bool from_server, Tail &tail)
{
    ASSERT_EQ(got.type, sent.type);
    if (from_server) {
        switch (sent.type) {
#define SERVER_MESSAGE COMPARE_CASE
#include "net/messages.def"
        }
    } else {
        switch (sent.type) {
#define CLIENT_MESSAGE COMPARE_CASE
#include "net/messages.def"
        }
    }
}

#undef COMPARE_CASE
#undef U32
#undef BELOW
#undef FLAG
#undef RESERVED
#undef BYTES
#undef TEXT
#undef SHORT_TEXT
#undef STATE_ENTRIES
#undef ONE_PASSAGE
#undef PASSAGES
#undef EROSION
#undef ITEM

// ---- The cases: one per list entry, and one per item a reliable message carries ----

struct Case {
    std::string name;
    bool from_server;
    bool item_alone; // encode_item/decode_item rather than a whole message
    int type;
    int item;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    auto message = [&](bool from_server, int type, const char *name) {
        // A trial fill with item 0 shows whether the type carries an item. A reliable message then
        // gives one case for each item its direction allows, and another message gives a single
        // case.
        Filler probe;
        fill_message(probe, from_server, type);
        if (!probe.carries_item) {
            c.push_back({name, from_server, false, type, 0});
            return;
        }
        std::vector<int> items = item_types(from_server);
        for (size_t i = 0; i < items.size(); i++)
            c.push_back({std::string(name) + " #" + std::to_string(i), from_server, false, type, static_cast<int>(i)});
    };
#define CLIENT_MESSAGE(type, name, fields) message(false, type, name);
#define SERVER_MESSAGE(type, name, fields) message(true, type, name);
#include "net/messages.def"
    auto item = [&](bool from_server, int index, const char *name) {
        c.push_back(
            {std::string(name) + (from_server ? " from the server" : " from a client"), from_server, true, 0, index});
    };
    // These have to step just as item_types() collects: an item going both ways moves both
    // counters on, one for a single direction moves its own. If they fell out of step, a case
    // would bear one item's name and fill another.
    int client_index = 0, server_index = 0;
#define ITEM_BOTH_WAYS(type, name, fields)                                                                             \
    item(false, client_index++, name);                                                                                 \
    item(true, server_index++, name);
#define ITEM_FROM_CLIENT(type, name, fields) item(false, client_index++, name);
#define ITEM_FROM_SERVER(type, name, fields) item(true, server_index++, name);
#include "net/messages.def"
    return c;
}

// A filled value of the case, its encoding, and decoding any bytes as the case's kind.
struct Filled {
    Message m;
    uint8_t bytes[max_datagram];
    int n;
};

Filled filled(const Case &c, int spoil)
{
    Filled f{};
    Filler fill;
    fill.spoil = spoil;
    fill.item = c.item;
    if (c.item_alone) {
        fill_item(fill, c.from_server, &f.m.item);
        f.n = encode_item(f.m.item, c.from_server, f.bytes, max_datagram);
    } else {
        f.m = fill_message(fill, c.from_server, c.type);
        f.n = c.from_server ? encode_server_message(f.m, f.bytes) : encode_client_message(f.m, f.bytes);
    }
    return f;
}

// A dry run with nothing spoiled. It takes the same route through fill_item or fill_message as
// filled(), so its count matches the numbers that can be spoiled there.
int spoil_points(const Case &c)
{
    Filler fill;
    fill.item = c.item;
    Message m{};
    if (c.item_alone)
        fill_item(fill, c.from_server, &m.item);
    else
        fill_message(fill, c.from_server, c.type);
    return fill.points;
}

bool decode(const Case &c, const uint8_t *in, int n, Message *out)
{
    if (c.item_alone)
        return decode_item(in, n, c.from_server, &out->item);
    return c.from_server ? decode_server_message(in, n, out) : decode_client_message(in, n, out);
}

void compare(const Case &c, const Message &sent, const Message &got, int missing)
{
    Tail tail{missing};
    if (c.item_alone)
        compare_item(sent.item, got.item, c.from_server, tail);
    else
        compare_message(sent, got, c.from_server, tail);
    EXPECT_TRUE(missing == 0 || tail.absorbed) << "accepted with " << missing << " bytes missing";
}
} // namespace

TEST(Manifest, EveryMessageAndItemOfTheListRoundTrips)
{
    std::vector<Case> all = cases();
    // Guards against a list that expands to nothing, with which the loop would pass without
    // testing anything.
    ASSERT_GE(all.size(), 24u + 10u);
    for (const Case &c : all) {
        SCOPED_TRACE(c.name);
        Filled f = filled(c, 0);
        ASSERT_GT(f.n, 0);
        // An item encoded alone has type 0 in its case, so there is nothing to compare its first
        // byte with.
        if (!c.item_alone) {
            EXPECT_EQ(f.bytes[0], c.type);
        }
        Message back;
        ASSERT_TRUE(decode(c, f.bytes, f.n, &back));
        compare(c, f.m, back, 0);
    }
}

TEST(Manifest, EveryPrefixIsRefusedOrHoldsJustWhatItsBytesHold)
{
    for (const Case &c : cases()) {
        Filled f = filled(c, 0);
        // At cut 0 the vector is empty and its data() may be null, so the decoder must look at the
        // length before the bytes.
        for (int cut = 0; cut < f.n; cut++) {
            SCOPED_TRACE(c.name + " cut to " + std::to_string(cut));
            // A copy just as long as the prefix, so that reading past it is a fault the sanitizers see.
            std::vector<uint8_t> prefix(f.bytes, f.bytes + cut);
            Message back;
            if (decode(c, prefix.data(), cut, &back))
                compare(c, f.m, back, f.n - cut);
        }
    }
}

TEST(Manifest, AValueJustOutOfItsRangeNeverArrives)
{
    for (const Case &c : cases()) {
        int points = spoil_points(c);
        // One point at a time is spoiled while the others stay at their valid edge, so a refusal
        // comes from that one value. A case without range-checked fields runs no round.
        for (int spoil = 1; spoil <= points; spoil++) {
            SCOPED_TRACE(c.name + ", spoil point " + std::to_string(spoil));
            Filled f = filled(c, spoil);
            Message back;
            // A length of 0 means the encoder would not write the value, and the decoder is then
            // not asked.
            EXPECT_TRUE(f.n == 0 || !decode(c, f.bytes, f.n, &back)) << "the sender refuses it or the receiver does";
        }
    }
}

TEST(Manifest, ATypeTheListLacksIsRefusedAtAnyLength)
{
    for (bool from_server : {false, true}) {
        bool listed[256] = {};
        if (from_server) {
#define SERVER_MESSAGE(type, name, fields) listed[type] = true;
#include "net/messages.def"
        } else {
#define CLIENT_MESSAGE(type, name, fields) listed[type] = true;
#include "net/messages.def"
        }
        bool item_listed[256] = {};
        // Listed for this direction only, so an item that just the server may send has to be
        // refused when decoded as a client's.
        for (int type : item_types(from_server))
            item_listed[type] = true;
        std::vector<uint8_t> bytes(64, 0);
        for (int type = 0; type < 256; type++) {
            bytes[0] = static_cast<uint8_t>(type);
            for (int n = 1; n <= 64; n++) {
                Message back;
                if (!listed[type]) {
                    EXPECT_FALSE(from_server ? decode_server_message(bytes.data(), n, &back)
                                             : decode_client_message(bytes.data(), n, &back))
                        << type << " of " << n << " bytes";
                }
                if (!item_listed[type]) {
                    EXPECT_FALSE(decode_item(bytes.data(), n, from_server, &back.item)) << "item " << type;
                }
            }
        }
    }
}
