// Any bytes as a datagram either way: what decodes encodes again to bytes
// that decode to the same message, and nothing read lies out of range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/protocol.h"

static void check(const Message &m, bool from_server)
{
    if (m.slot >= slot_count && m.type != 0 && !from_server)
        abort();
    if (m.server_tick < 0 || m.server_tick >= max_tick || m.echo < 0 || m.echo >= max_tick)
        abort();
    for (const StateEntry &e : m.entries)
        if (e.slot < 0 || e.slot >= slot_count || e.tick < 0)
            abort();
    if (static_cast<int>(m.entries.size()) > max_state_entries)
        abort();
    for (const GatePassage &p : m.item.passages)
        if (p.position < 0 || p.position >= max_gate_position || p.time < 0 || p.time >= max_tick)
            abort();
    uint8_t again[max_datagram];
    int n = from_server ? encode_server_message(m, again) : encode_client_message(m, again);
    if (n <= 0)
        return; // e.g. a client gate item names no slot; the server's texts may not fit
    Message back;
    bool ok = from_server ? decode_server_message(again, n, &back) : decode_client_message(again, n, &back);
    if (!ok || back.type != m.type || back.text != m.text || back.entries.size() != m.entries.size() ||
        back.item.passages.size() != m.item.passages.size() || back.item.erosion != m.item.erosion)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    int n = static_cast<int>(size);
    Message m;
    if (decode_client_message(data, n, &m))
        check(m, false);
    if (decode_server_message(data, n, &m))
        check(m, true);
    RiderInfo info;
    parse_rider_info(std::string(reinterpret_cast<const char *>(data), size), &info);
    if (info.number.size() > rider_number_chars || info.name.size() > rider_name_chars ||
        info.model.find('/') != std::string::npos)
        abort();
    return 0;
}
