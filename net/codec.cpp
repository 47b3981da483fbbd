// Encoding and decoding of every message and reliable item, both generated
// from the one list in net/messages.def. Writers stop at the datagram's room;
// readers check every field's bytes before reading it and every number
// against its range before anyone uses it.
#include <cstring>

#include "net/protocol.h"
#include "sim/erosion.h"

namespace
{
// Failure is sticky: once a write does not fit, overflow stays set and done() gives 0, even if a
// smaller write after it still finds room. Callers can therefore write a whole message without
// testing each field and check once at the end.
struct Writer {
    uint8_t *out;
    int room;
    int at = 0;
    bool overflow = false;

    void bytes(const void *p, int n)
    {
        // With room 10 and at 8, a 4-byte block is refused whole and at stays 8, so at never
        // passes room. A negative size fails the same way.
        if (n < 0 || at + n > room) {
            overflow = true;
            return;
        }
        // An empty vector may hand over a null pointer, which memcpy must not get even for zero
        // bytes.
        if (n > 0)
            memcpy(out + at, p, static_cast<size_t>(n));
        at += n;
    }
    void u8(uint32_t v)
    {
        uint8_t b = static_cast<uint8_t>(v);
        bytes(&b, 1);
    }
    // Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12. Bits above the
    // sixteenth are dropped without an error.
    void u16(uint32_t v)
    {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    void zeros(int n)
    {
        for (int i = 0; i < n; i++)
            u8(0);
    }
    // Neither a length nor a closing zero is written. The reader takes everything up to the
    // datagram's end, so a text has to be the last field.
    void text(const std::string &s) { bytes(s.data(), static_cast<int>(s.size())); }
    // Zero can stand for failure because even the shortest message or item has its type byte.
    int done() const { return overflow ? 0 : at; }
};

// Reads past the end give 0 and set bad, which nothing clears. Fields can be read in a row and
// judged once, as long as bad is tested before a value is acted on.
struct Reader {
    const uint8_t *in;
    int length;
    int at = 0;
    bool bad = false;

    int left() const { return length - at; }
    bool has(int n)
    {
        if (n < 0 || left() < n)
            bad = true;
        // Returns the sticky flag, not just this test, so after one failure even a read that would
        // fit is refused and at stops moving.
        return !bad;
    }
    uint32_t u8() { return has(1) ? in[at++] : 0; }
    uint32_t u16()
    {
        if (!has(2))
            return 0;
        uint32_t v = in[at] | in[at + 1] << 8;
        at += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!has(4))
            return 0;
        // The top byte is widened to unsigned first; as a plain int, a value of 0x80 or more
        // shifted by 24 would run into the sign bit.
        uint32_t v = in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
        at += 4;
        return v;
    }
    void skip(int n)
    {
        if (has(n))
            at += n;
    }
    void bytes(void *p, int n)
    {
        if (!has(n))
            return;
        memcpy(p, in + at, static_cast<size_t>(n));
        at += n;
    }
    // A u32 that must lie below `limit`; anything else spoils the message.
    int below(uint32_t limit)
    {
        // The comparison is unsigned, so a -1 written by the sender arrives as 0xffffffff and is
        // refused instead of becoming a negative index. A refused value reads as 0.
        uint32_t v = u32();
        if (v >= limit)
            bad = true;
        return bad ? 0 : static_cast<int>(v);
    }
    // The rest of the datagram as text, cut at the first zero byte.
    std::string rest()
    {
        const char *p = reinterpret_cast<const char *>(in + at);
        size_t n = strnlen(p, static_cast<size_t>(left()));
        // Moves to the end even when a zero byte cut the text short; otherwise exact() would
        // refuse the message for the bytes behind that zero.
        at = length;
        return std::string(p, n);
    }
    // The whole message was read and every check held.
    bool exact() const { return !bad && at == length; }
};

// ---- Field kinds that are more than one number ----

void write_state_entries(Writer &w, const std::vector<StateEntry> &entries)
{
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const StateEntry &e : entries) {
        w.u16(static_cast<uint32_t>(e.slot));
        // The ping has 16 bits here, so it is clamped rather than wrapped: -3 goes out as 0 and
        // 70000 as 65535.
        w.u16(static_cast<uint32_t>(e.ping < 0 ? 0 : e.ping > 0xffff ? 0xffff : e.ping));
        w.u32(static_cast<uint32_t>(e.tick));
        w.bytes(e.state.bytes, rider_state_size);
    }
}

// Entries the bytes hold are read; a count promising more marks the message
// cut (the client says so) and the rest is dropped. Entries with a slot or a
// tick out of range are skipped, and so are the bytes after the last entry.
bool read_state_entries(Reader &r, Message &m)
{
    uint32_t count = r.u32();
    if (r.bad)
        return false;
    // Rounds down to whole entries. If the count says 5 and the bytes hold 3, entries_cut is set
    // and 3 are read, so the loop is bounded by the datagram and not by the sender's number.
    int held = r.left() / state_entry_bytes;
    if (count > static_cast<uint32_t>(held)) {
        m.entries_cut = true;
        count = static_cast<uint32_t>(held);
    }
    for (uint32_t i = 0; i < count; i++) {
        StateEntry e{};
        e.slot = static_cast<int>(r.u16());
        e.ping = static_cast<int>(r.u16());
        uint32_t tick = r.u32();
        r.bytes(e.state.bytes, rider_state_size);
        // Tested only after the entry's bytes were consumed, so a skipped entry still leaves the
        // next one aligned. The slot came from a u16 and cannot be negative; the tick is compared
        // unsigned, before it is narrowed to int.
        if (e.slot < slot_count && tick < static_cast<uint32_t>(max_tick)) {
            e.tick = static_cast<int>(tick);
            m.entries.push_back(e);
        }
    }
    if (r.bad)
        return false;
    // Leftover bytes count as read, so that exact() accepts the message.
    r.at = r.length;
    return true;
}

// A client reports one passage per item, its own.
void write_one_passage(Writer &w, const std::vector<GatePassage> &passages)
{
    if (passages.size() != 1) {
        // The overflow flag doubles as the general failure mark: done() then gives 0 and nothing
        // is sent.
        w.overflow = true;
        return;
    }
    w.u32(static_cast<uint32_t>(passages[0].position));
    w.u32(static_cast<uint32_t>(passages[0].time));
}

// The slot is not on the wire and is set to -1, for the receiver to fill in from the sender. A
// number out of range still appends a passage, but it also sets r.bad, so the item as a whole is
// refused.
void read_one_passage(Reader &r, std::vector<GatePassage> *out)
{
    GatePassage p{-1, r.below(max_gate_position), r.below(max_tick)};
    out->push_back(p);
}

void write_passages(Writer &w, const std::vector<GatePassage> &passages)
{
    w.u32(static_cast<uint32_t>(passages.size()));
    for (const GatePassage &p : passages) {
        w.u32(static_cast<uint32_t>(p.slot));
        w.u32(static_cast<uint32_t>(p.position));
        w.u32(static_cast<uint32_t>(p.time));
    }
}

// The count must account for every byte left, no more and no fewer.
bool read_passages(Reader &r, std::vector<GatePassage> *out)
{
    uint32_t count = r.u32();
    // The first comparison caps the count before it is multiplied, so the product cannot overflow
    // an int. With 12-byte entries, a count of 2 needs exactly 24 bytes left; 23 or 25 are
    // refused. A count of 0 with nothing left is a valid empty list.
    if (r.bad || count > static_cast<uint32_t>(r.left() / passage_entry_bytes) ||
        static_cast<int>(count) * passage_entry_bytes != r.left())
        return false;
    for (uint32_t i = 0; i < count; i++) {
        // Braced initialisers are evaluated left to right, which keeps the three reads in wire
        // order: slot, position, time.
        GatePassage p{r.below(slot_count), r.below(max_gate_position), r.below(max_tick)};
        out->push_back(p);
    }
    return !r.bad;
}

// Takes the rest of the datagram as one packet, header included. The size must lie within the
// packet's bounds, with a body in whole groups of four bytes, and the first byte must be 1.
bool read_erosion(Reader &r, std::vector<uint8_t> *out)
{
    int n = r.left();
    if (n < erosion_packet_header || n > erosion_packet_max || (n - erosion_packet_header) % 4 != 0)
        return false;
    out->assign(r.in + r.at, r.in + r.length);
    r.at = r.length;
    return (*out)[0] == 1;
}

// Declared ahead because the ITEM field macro calls them from the message functions, which come
// before their definitions.
void write_item(Writer &w, const ReliableItem &item, bool from_server);
bool read_item(Reader &r, bool from_server, ReliableItem *item);

// ---- Writing: each field of the list as the writer's call ----

#define U32(f) w.u32(o.f);
// The limit is not applied when writing; the reader's version of this macro enforces it.
#define BELOW(f, limit) w.u32(static_cast<uint32_t>(o.f));
#define FLAG(f) w.u8(o.f ? 1 : 0);
#define RESERVED(n) w.zeros(n);
#define BYTES(f, n) w.bytes(o.f, n);
#define TEXT(f) w.text(o.f);
// When sender_checks is set, a text over the bound makes the writer return false, and the encoder
// then gives 0.
#define SHORT_TEXT(f, bound, sender_checks)                                                                            \
    if ((sender_checks) && o.f.size() > static_cast<size_t>(bound))                                                    \
        return false;                                                                                                  \
    w.text(o.f);
#define STATE_ENTRIES(f) write_state_entries(w, o.f);
#define ONE_PASSAGE(f) write_one_passage(w, o.f);
#define PASSAGES(f) write_passages(w, o.f);
#define EROSION(f) w.bytes(o.f.data(), static_cast<int>(o.f.size()));
#define ITEM(f, from_server) write_item(w, o.f, from_server);

// Each writer below is false for a type it does not know or a value it must
// not send.
#define WRITE_CASE(type, name, fields)                                                                                 \
    case type:                                                                                                         \
        w.u8(type);                                                                                                    \
        fields return true;

// The macro turns the list's client messages into cases of this switch, so a type listed only for
// the server falls to default. True means the type was known and its values allowed, not that
// everything fitted; that is for done() to tell.
bool write_client_message(Writer &w, const Message &o)
{
    switch (o.type) {
#define CLIENT_MESSAGE WRITE_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

bool write_server_message(Writer &w, const Message &o)
{
    switch (o.type) {
#define SERVER_MESSAGE WRITE_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

// Items marked as going both ways get a case here and in the server's writer; the other items get
// one in a single direction.
bool write_client_item(Writer &w, const ReliableItem &o)
{
    switch (o.type) {
#define ITEM_BOTH_WAYS WRITE_CASE
#define ITEM_FROM_CLIENT WRITE_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

bool write_server_item(Writer &w, const ReliableItem &o)
{
    switch (o.type) {
#define ITEM_BOTH_WAYS WRITE_CASE
#define ITEM_FROM_SERVER WRITE_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

#undef WRITE_CASE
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

// The ITEM macro ignores results, so a refused item is turned into overflow here and spoils the
// message that carries it.
void write_item(Writer &w, const ReliableItem &item, bool from_server)
{
    if (!(from_server ? write_server_item(w, item) : write_client_item(w, item)))
        w.overflow = true;
}

// ---- Reading: each field of the list as the reader's call and its check ----

#define U32(f) o.f = r.u32();
#define BELOW(f, limit) o.f = static_cast<decltype(o.f)>(r.below(limit));
#define FLAG(f) o.f = r.u8() != 0;
// Reserved bytes must be present, but their values are ignored.
#define RESERVED(n) r.skip(n);
#define BYTES(f, n) r.bytes(o.f, n);
#define TEXT(f)                                                                                                        \
    if (r.bad)                                                                                                         \
        return false;                                                                                                  \
    o.f = r.rest();
// The bound and the ban on empty text hold here whatever sender_checks says. A text whose first
// byte is zero counts as empty.
#define SHORT_TEXT(f, bound, sender_checks)                                                                            \
    TEXT(f)                                                                                                            \
    if (o.f.empty() || o.f.size() > static_cast<size_t>(bound))                                                        \
        return false;
// Gets the whole message rather than the one field, because reading the entries may also set
// entries_cut.
#define STATE_ENTRIES(f)                                                                                               \
    if (!read_state_entries(r, o))                                                                                     \
        return false;
#define ONE_PASSAGE(f) read_one_passage(r, &o.f);
#define PASSAGES(f)                                                                                                    \
    if (!read_passages(r, &o.f))                                                                                       \
        return false;
#define EROSION(f)                                                                                                     \
    if (r.bad || !read_erosion(r, &o.f))                                                                               \
        return false;
#define ITEM(f, from_server)                                                                                           \
    if (r.bad || !read_item(r, from_server, &o.f))                                                                     \
        return false;

// The type byte is read; a message or item is good when every field was
// there, every check held and no byte is left over.
#define READ_CASE(type, name, fields)                                                                                  \
    case type: {                                                                                                       \
        fields return r.exact();                                                                                       \
    }

// Expects o.type to be set already and the reader to stand just behind the type byte.
bool read_client_fields(Reader &r, Message &o)
{
    switch (o.type) {
#define CLIENT_MESSAGE READ_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

bool read_server_fields(Reader &r, Message &o)
{
    switch (o.type) {
#define SERVER_MESSAGE READ_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

bool read_client_item(Reader &r, ReliableItem &o)
{
    switch (o.type) {
#define ITEM_BOTH_WAYS READ_CASE
#define ITEM_FROM_CLIENT READ_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

bool read_server_item(Reader &r, ReliableItem &o)
{
    switch (o.type) {
#define ITEM_BOTH_WAYS READ_CASE
#define ITEM_FROM_SERVER READ_CASE
#include "net/messages.def"
    default:
        return false;
    }
}

#undef READ_CASE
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

// Each item case ends in exact(), so an item must reach the end of the datagram: in a message that
// carries one, nothing may follow it.
bool read_item(Reader &r, bool from_server, ReliableItem *item)
{
    *item = {};
    item->type = static_cast<int>(r.u8());
    if (r.bad)
        return false;
    return from_server ? read_server_item(r, *item) : read_client_item(r, *item);
}

// The output is cleared first, so fields the type does not have keep their defaults. On false it
// may be partly filled and must be thrown away. from_server names the sender, not the side that
// calls.
bool decode_message(const uint8_t *in, int length, bool from_server, Message *out)
{
    if (length < 1 || length > max_datagram)
        return false;
    Reader r{in, length};
    *out = {};
    out->type = static_cast<int>(r.u8());
    return from_server ? read_server_fields(r, *out) : read_client_fields(r, *out);
}
} // namespace

// Returns the bytes used, or 0 if the item was refused or did not fit in room; out may then hold
// part of it.
int encode_item(const ReliableItem &item, bool from_server, uint8_t *out, int room)
{
    Writer w{out, room};
    write_item(w, item, from_server);
    return w.done();
}

bool decode_item(const uint8_t *in, int length, bool from_server, ReliableItem *out)
{
    if (length < 1 || length > max_datagram)
        return false;
    Reader r{in, length};
    return read_item(r, from_server, out) && r.exact();
}

// out must have space for max_datagram bytes, since that is the only limit the writer knows. An
// unlisted type and an overflow both give 0.
int encode_client_message(const Message &m, uint8_t *out)
{
    Writer w{out, max_datagram};
    return write_client_message(w, m) ? w.done() : 0;
}

int encode_server_message(const Message &m, uint8_t *out)
{
    Writer w{out, max_datagram};
    return write_server_message(w, m) ? w.done() : 0;
}

bool decode_client_message(const uint8_t *in, int length, Message *out)
{
    return decode_message(in, length, false, out);
}

bool decode_server_message(const uint8_t *in, int length, Message *out)
{
    return decode_message(in, length, true, out);
}
