// Writing and reading the demo block head and states entry, field by field
// from their lists, and the payload rules of the block list.
#include "replay/demo_blocks.h"

#include <algorithm>
#include <cstring>

namespace
{
// Shifting writes the low byte first whatever the host's byte order. Bits that don't fit are
// dropped: 300 in one byte is stored as 44.
void put_number(uint8_t *out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Nothing is sign-extended: a tick of -1 survives because all four of its bytes are stored, while
// one-byte fields come back as 0..255, so a decoded rider number is never a negative index.
uint32_t get_number(const uint8_t *in, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return v;
}

// Turns each field into a term of a sum, 0+4+4+1 = 9 for the head, so a list changed without its
// size constant stops the build.
#define WIDTH(f, bytes) +(bytes)
static_assert(0 DEMO_BLOCK_HEAD_FIELDS(WIDTH, WIDTH) == demo_block_header_size);
static_assert(0 DEMO_ENTRY_FIELDS(WIDTH, WIDTH) == demo_entry_size);
#undef WIDTH
} // namespace

// These macros need the struct to be called `x` and move `out` or `in` past each field, so list
// order is file order.
#define PUT_NUMBER(f, bytes)                                                                                           \
    put_number(out, static_cast<uint32_t>(x.f), bytes);                                                                \
    out += bytes;
#define PUT_BYTES(f, bytes)                                                                                            \
    memcpy(out, x.f, bytes);                                                                                           \
    out += bytes;
#define GET_NUMBER(f, bytes)                                                                                           \
    x.f = static_cast<decltype(x.f)>(get_number(in, bytes));                                                           \
    in += bytes;
#define GET_BYTES(f, bytes)                                                                                            \
    memcpy(x.f, in, bytes);                                                                                            \
    in += bytes;

void encode_demo_block_head(const DemoBlockHead &x, uint8_t *out){DEMO_BLOCK_HEAD_FIELDS(PUT_NUMBER, PUT_BYTES)}

DemoBlockHead decode_demo_block_head(const uint8_t *in)
{
    DemoBlockHead x{};
    DEMO_BLOCK_HEAD_FIELDS(GET_NUMBER, GET_BYTES)
    return x;
}

void encode_demo_entry(const DemoEntry &x, uint8_t *out){DEMO_ENTRY_FIELDS(PUT_NUMBER, PUT_BYTES)}

DemoEntry decode_demo_entry(const uint8_t *in)
{
    DemoEntry x{};
    DEMO_ENTRY_FIELDS(GET_NUMBER, GET_BYTES)
    return x;
}

#undef PUT_NUMBER
#undef PUT_BYTES
#undef GET_NUMBER
#undef GET_BYTES

DemoPayloadPlan plan_demo_payload(int type, uint32_t size)
{
    for (const DemoBlockLayout &b : demo_block_layouts) {
        if (b.type != type)
            continue;
        switch (b.rule) {
        case DemoPayloadRule::entries:
            // 88 bytes are two entries; 90 leave the block unhandled. An empty payload is handled
            // and reads nothing.
            return size % b.bytes == 0 ? DemoPayloadPlan{true, size, false} : DemoPayloadPlan{};
        case DemoPayloadRule::first:
            // A 1500-byte message gives read = 1023 and skip_rest = true.
            return {true, std::min(size, b.bytes), size > b.bytes};
        case DemoPayloadRule::at_most:
            return size <= b.bytes ? DemoPayloadPlan{true, size, false} : DemoPayloadPlan{};
        }
    }
    // An unlisted type yields handled = false, and playback seeks past it using its size.
    return {};
}
