// Encoding and decoding of every message and reliable item. Writers stop at
// the datagram's room; readers check every field's bytes before reading it
// and every number against its range before anyone uses it.
#include <cstring>

#include "net/protocol.h"
#include "sim/erosion.h"

namespace
{
// Appends to a caller's buffer of `room` bytes. The first write that doesn't fit sets `overflow`,
// which nothing clears, so the put methods need no checks of their own and an encoder asks once,
// through done(). Bytes written before that stay in the buffer.
struct Writer {
    uint8_t *out;
    int room;
    int at = 0;
    bool overflow = false;

    void bytes(const void *p, int n)
    {
        // The test comes before the copy, so nothing lands past `room`. With room 10 and at 8, a
        // u32 stores two bytes and then overflows, and done() gives 0.
        if (n < 0 || at + n > room) {
            overflow = true;
            return;
        }
        // An empty vector or string may hand over a null pointer, which memcpy must not get even
        // for zero bytes.
        if (n > 0)
            memcpy(out + at, p, static_cast<size_t>(n));
        at += n;
    }
    void u8(uint32_t v)
    {
        uint8_t b = static_cast<uint8_t>(v);
        bytes(&b, 1);
    }
    // Low byte first, whatever the host's byte order: 0x1234 goes out as 34 12. u32 builds on
    // this, low half first.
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
    void text(const std::string &s) { bytes(s.data(), static_cast<int>(s.size())); }
    // Zero can stand for failure because every encoder writes at least a type byte.
    int done() const { return overflow ? 0 : at; }
};

// Walks over bytes it doesn't own. Once `bad` is set it stays set: has() then refuses every
// request, numbers read as 0 and `at` stops moving. A decoder can therefore read several fields in
// a row and test the outcome once, before it accepts the message.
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
        return !bad;
    }
    uint32_t u8()
    {
        return has(1) ? in[at++] : 0;
    }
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
        // The top byte is widened before its shift; as a plain int, a value of 0x80 or more would
        // be shifted into the sign bit.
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
        // The comparison is unsigned, so a negative number sent as two's complement, such as -1 as
        // 0xffffffff, counts as huge and is refused. A failed read gives 0 here, but `bad` is
        // already set by then.
        uint32_t v = u32();
        if (v >= limit)
            bad = true;
        return bad ? 0 : static_cast<int>(v);
    }
    // The rest of the datagram as text, cut at the first zero byte.
    std::string rest()
    {
        // This doesn't look at `bad`, so callers with fields in front of the text test that first.
        // Moving `at` to the end means bytes behind a zero are ignored and exact() still holds:
        // "ab", a zero and "cd" yield "ab".
        const char *p = reinterpret_cast<const char *>(in + at);
        size_t n = strnlen(p, static_cast<size_t>(left()));
        at = length;
        return std::string(p, n);
    }
    // The whole message was read and every check held.
    bool exact() const { return !bad && at == length; }
};

// The common start of client messages other than hello: type, slot and nonce make 9 bytes, the
// race 4 more. decode_client_message reads slot and nonce for all of them but the race per type,
// so `with_race` must agree with its cases.
void write_header(Writer &w, const Message &m, bool with_race)
{
    w.u8(static_cast<uint32_t>(m.type));
    w.u32(m.slot);
    w.u32(m.nonce);
    if (with_race)
        w.u32(m.race);
}

// Must mirror read_item field by field. `from_server` picks between two layouts of the gates item:
// a server sends a count and entries with slots, a client a single passage without count or slot.
// An item that can't be written sets `overflow`, which makes the whole message encode to 0.
void write_item(Writer &w, const ReliableItem &item, bool from_server)
{
    w.u8(static_cast<uint32_t>(item.type));
    switch (item.type) {
    case item_rider_info:
    case item_text:
    case item_command:
        w.text(item.text);
        break;
    case item_gates:
        w.u32(item.race);
        if (from_server) {
            w.u32(static_cast<uint32_t>(item.passages.size()));
            for (const GatePassage &p : item.passages) {
                w.u32(static_cast<uint32_t>(p.slot));
                w.u32(static_cast<uint32_t>(p.position));
                w.u32(static_cast<uint32_t>(p.time));
            }
        } else if (item.passages.size() == 1) {
            w.u32(static_cast<uint32_t>(item.passages[0].position));
            w.u32(static_cast<uint32_t>(item.passages[0].time));
        } else {
            w.overflow = true; // a client reports one passage per item
        }
        break;
    case item_erosion:
        w.u32(item.race);
        w.bytes(item.erosion.data(), static_cast<int>(item.erosion.size()));
        break;
    default:
        w.overflow = true;
    }
}

// Takes all remaining bytes, so it has to be the last field. The length must be the header plus
// whole groups of four: header + 8 passes, header + 6 doesn't. `out` is already filled when the
// first byte is found not to be 1, so a false result leaves data in it.
bool read_erosion(Reader &r, std::vector<uint8_t> *out)
{
    int n = r.left();
    if (n < erosion_packet_header || n > erosion_packet_max || (n - erosion_packet_header) % 4 != 0)
        return false;
    out->assign(r.in + r.at, r.in + r.length);
    r.at = r.length;
    return (*out)[0] == 1;
}

bool read_item(Reader &r, bool from_server, ReliableItem *item)
{
    *item = {};
    item->type = static_cast<int>(r.u8());
    if (r.bad)
        return false;
    switch (item->type) {
    case item_rider_info:
    case item_text:
    case item_command:
        item->text = r.rest();
        return true;
    case item_gates:
        item->race = r.u32();
        if (!from_server) {
            // Braced initialisers are evaluated left to right, so position is read before time, as
            // written. The slot is -1 because the item carries none; in a client message it stands
            // in the header.
            GatePassage p{-1, r.below(max_gate_position), r.below(max_tick)};
            item->passages.push_back(p);
            return r.exact();
        } else {
            uint32_t count = r.u32();
            // The count is first bounded by what the bytes can hold, which keeps the
            // multiplication below from overflowing and the loop short. After that it must match
            // exactly: a count of 3 needs three entries' bytes, no more. A count of 0 with nothing
            // left is a valid empty list.
            if (r.bad || count > static_cast<uint32_t>(r.left() / passage_entry_bytes) ||
                static_cast<int>(count) * passage_entry_bytes != r.left())
                return false;
            for (uint32_t i = 0; i < count; i++) {
                // A value out of range still pushes an entry with a 0 in it, but the reader is
                // then bad and exact() refuses the item.
                GatePassage p{r.below(slot_count), r.below(max_gate_position), r.below(max_tick)};
                item->passages.push_back(p);
            }
            return r.exact();
        }
    case item_erosion:
        item->race = r.u32();
        return !r.bad && read_erosion(r, &item->erosion);
    default:
        return false;
    }
}

void write_state_entry(Writer &w, const StateEntry &e)
{
    w.u16(static_cast<uint32_t>(e.slot));
    // Clamped to the field's 16 bits: 70000 becomes 65535, where plain truncation would send 4464.
    // Negative pings go out as 0.
    w.u16(static_cast<uint32_t>(e.ping < 0 ? 0 : e.ping > 0xffff ? 0xffff : e.ping));
    w.u32(static_cast<uint32_t>(e.tick));
    w.bytes(e.state.bytes, rider_state_size);
}
} // namespace

// Returns the length written, or 0 if the item doesn't fit or has no layout for this direction.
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

// `out` must have room for max_datagram bytes. The result is the length to send, 0 for an unknown
// type or a message that doesn't fit; the buffer may then hold a partial message.
int encode_client_message(const Message &m, uint8_t *out)
{
    Writer w{out, max_datagram};
    switch (m.type) {
    case cm_hello:
        // Hello has no slot or nonce, as the welcome reply brings those. The filler puts the
        // version at byte 9, and the whole message is 21 bytes; the decoder skips the filler
        // without looking at its values.
        w.u8(cm_hello);
        w.u8(m.password_given ? 1 : 0);
        w.zeros(3 + 4);
        w.u32(m.version);
        w.u32(m.seed);
        w.zeros(4);
        break;
    case cm_client_info:
        write_header(w, m, false);
        w.bytes(m.proof, 4);
        w.zeros(4);
        w.u32(m.seed);
        w.zeros(20);
        // The text has no length field and runs to the end of the datagram, so it must stay last.
        w.text(m.text);
        break;
    case cm_track_ack:
    case cm_ready:
    case cm_restart:
        write_header(w, m, true);
        break;
    case cm_bike_ack:
        write_header(w, m, true);
        w.u32(static_cast<uint32_t>(m.index));
        break;
    case cm_state:
        write_header(w, m, true);
        w.u32(static_cast<uint32_t>(m.server_tick));
        w.u32(static_cast<uint32_t>(m.echo));
        w.bytes(m.state.bytes, rider_state_size);
        break;
    case cm_disconnect:
        write_header(w, m, false);
        break;
    case cm_reliable:
        write_header(w, m, false);
        w.u32(m.sequence);
        write_item(w, m.item, false);
        break;
    case cm_acknowledge:
        write_header(w, m, false);
        w.u32(m.sequence);
        break;
    default:
        return 0;
    }
    return w.done();
}

// `out` is cleared and filled as reading goes on, so its contents count only when the result is
// true.
bool decode_client_message(const uint8_t *in, int length, Message *out)
{
    if (length < 1 || length > max_datagram)
        return false;
    Reader r{in, length};
    Message &m = *out;
    m = {};
    m.type = static_cast<int>(r.u8());
    if (m.type == cm_hello) {
        m.password_given = r.u8() != 0;
        r.skip(3 + 4);
        m.version = r.u32();
        m.seed = r.u32();
        r.skip(4);
        return r.exact();
    }
    m.slot = r.u32();
    m.nonce = r.u32();
    // If the slot was cut short it reads as 0 and passes here, but the reader is bad and each case
    // below ends in a check that refuses it.
    if (m.slot >= slot_count)
        return false;
    switch (m.type) {
    case cm_client_info:
        r.bytes(m.proof, 4);
        r.skip(4);
        m.seed = r.u32();
        r.skip(20);
        if (r.bad)
            return false;
        m.text = r.rest();
        return true;
    case cm_track_ack:
    case cm_ready:
    case cm_restart:
        m.race = r.u32();
        return r.exact();
    case cm_bike_ack:
        m.race = r.u32();
        // The limit lets slot_count itself through, one past the last slot index; sm_placed does
        // the same.
        m.index = r.below(slot_count + 1);
        return r.exact();
    case cm_state:
        m.race = r.u32();
        m.server_tick = r.below(max_tick);
        m.echo = r.below(max_tick);
        r.bytes(m.state.bytes, rider_state_size);
        return r.exact();
    case cm_disconnect:
        return r.exact();
    case cm_reliable:
        m.sequence = r.u32();
        return !r.bad && read_item(r, false, &m.item) && r.exact();
    case cm_acknowledge:
        m.sequence = r.u32();
        return r.exact();
    default:
        return false;
    }
}

int encode_server_message(const Message &m, uint8_t *out)
{
    Writer w{out, max_datagram};
    w.u8(static_cast<uint32_t>(m.type));
    switch (m.type) {
    case sm_full:
    case sm_disconnected:
        break;
    case sm_welcome:
        w.u32(m.slot);
        w.u32(m.nonce);
        w.u32(m.version);
        break;
    case sm_race:
        w.u32(m.race);
        w.u32(static_cast<uint32_t>(m.duration));
        w.u32(static_cast<uint32_t>(m.laps));
        w.u32(static_cast<uint32_t>(m.start_tick));
        w.bytes(m.hash, hash_bytes);
        w.text(m.text);
        break;
    case sm_rider_info:
    case sm_placed:
        w.u32(m.race);
        w.u32(static_cast<uint32_t>(m.index));
        w.text(m.text);
        break;
    case sm_time:
        w.u32(m.race);
        w.u32(static_cast<uint32_t>(m.server_tick));
        w.u32(static_cast<uint32_t>(m.echo));
        break;
    case sm_states:
        w.u32(m.race);
        w.u32(static_cast<uint32_t>(m.server_tick));
        w.u32(static_cast<uint32_t>(m.echo));
        // Entries that don't all fit make the encoder return 0 instead of sending a shortened
        // list, so the caller has to keep the number within one datagram.
        w.u32(static_cast<uint32_t>(m.entries.size()));
        for (const StateEntry &e : m.entries)
            write_state_entry(w, e);
        break;
    case sm_value:
        w.u32(m.value);
        break;
    case sm_restart:
        w.u32(m.race);
        break;
    case sm_refused:
        w.text(m.text);
        break;
    case sm_reliable:
        w.u32(m.sequence);
        write_item(w, m.item, true);
        break;
    case sm_acknowledge:
        w.u32(m.sequence);
        break;
    case sm_redirect:
        w.u32(m.seed);
        if (m.text.size() > static_cast<size_t>(max_redirect_text))
            return 0;
        w.text(m.text);
        break;
    default:
        return 0;
    }
    return w.done();
}

namespace
{
// Entries the bytes hold are read; a count promising more marks the message
// cut (the client says so) and the rest is dropped. Entries with a slot out
// of range are skipped.
bool read_states(Reader &r, Message &m)
{
    m.race = r.u32();
    m.server_tick = r.below(max_tick);
    m.echo = r.below(max_tick);
    uint32_t count = r.u32();
    if (r.bad)
        return false;
    // Counts whole entries only. If five are promised and three and a half arrive, three are read
    // and `entries_cut` is set; the remainder is why this function doesn't ask for exact().
    int held = r.left() / state_entry_bytes;
    if (count > static_cast<uint32_t>(held)) {
        m.entries_cut = true;
        count = static_cast<uint32_t>(held);
    }
    for (uint32_t i = 0; i < count; i++) {
        StateEntry e{};
        e.slot = static_cast<int>(r.u16());
        e.ping = static_cast<int>(r.u16());
        // Read raw instead of through below(), which would spoil the whole message for one bad
        // tick. The state bytes are consumed before the test so that the next entry starts in the
        // right place even when this one is skipped.
        uint32_t tick = r.u32();
        r.bytes(e.state.bytes, rider_state_size);
        if (e.slot < slot_count && tick < static_cast<uint32_t>(max_tick)) {
            e.tick = static_cast<int>(tick);
            m.entries.push_back(e);
        }
    }
    return !r.bad;
}
} // namespace

// As with client messages, `out` is meaningful only on true. Fixed-size messages must end exactly
// after their last field, while those ending in text take whatever is left.
bool decode_server_message(const uint8_t *in, int length, Message *out)
{
    if (length < 1 || length > max_datagram)
        return false;
    Reader r{in, length};
    Message &m = *out;
    m = {};
    m.type = static_cast<int>(r.u8());
    switch (m.type) {
    case sm_full:
    case sm_disconnected:
        return r.exact();
    case sm_welcome:
        m.slot = static_cast<uint32_t>(r.below(slot_count));
        m.nonce = r.u32();
        m.version = r.u32();
        return r.exact();
    case sm_race:
        m.race = r.u32();
        m.duration = r.below(max_tick);
        m.laps = r.below(10000);
        m.start_tick = r.below(max_tick);
        r.bytes(m.hash, hash_bytes);
        // Without this test a message cut inside the hash would have its leftover bytes taken as
        // the track name.
        if (r.bad)
            return false;
        m.text = r.rest();
        return !m.text.empty() && m.text.size() <= static_cast<size_t>(max_track_name);
    case sm_rider_info:
        m.race = r.u32();
        m.index = r.below(slot_count);
        if (r.bad)
            return false;
        m.text = r.rest();
        return true;
    case sm_placed:
        m.race = r.u32();
        m.index = r.below(slot_count + 1);
        if (r.bad)
            return false;
        m.text = r.rest();
        return true;
    case sm_time:
        m.race = r.u32();
        m.server_tick = r.below(max_tick);
        m.echo = r.below(max_tick);
        return r.exact();
    case sm_states:
        return read_states(r, m);
    case sm_value:
        m.value = r.u32();
        return r.exact();
    case sm_restart:
        m.race = r.u32();
        return r.exact();
    case sm_refused:
        m.text = r.rest();
        return true;
    case sm_reliable:
        m.sequence = r.u32();
        return !r.bad && read_item(r, true, &m.item) && r.exact();
    case sm_acknowledge:
        m.sequence = r.u32();
        return r.exact();
    case sm_redirect:
        m.seed = r.u32();
        if (r.bad)
            return false;
        m.text = r.rest();
        // The same limit as in the encoder, and an empty text is refused as well.
        return !m.text.empty() && m.text.size() <= static_cast<size_t>(max_redirect_text);
    default:
        return false;
    }
}
