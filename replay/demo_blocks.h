// The blocks of a version 6 demo file, listed once: the block head, the
// states entry and every block type with the rule its payload is read by.
// The recorder writes, the player and the seeker read, and the tests check
// the round trip, all from these lists, so writer and reader cannot drift.
#pragma once

#include <cstdint>

#include "replay/demo.h"

// Fields in file order, little-endian: NUMBER(member, bytes) or BYTES(member, bytes).
#define DEMO_BLOCK_HEAD_FIELDS(NUMBER, BYTES)                                                                          \
    NUMBER(link, 4) /* payload size of the previous block XOR this one's */                                            \
    NUMBER(tick, 4)                                                                                                    \
    NUMBER(type, 1)
#define DEMO_ENTRY_FIELDS(NUMBER, BYTES)                                                                               \
    NUMBER(rider, 1) /* the rider's number in the file */                                                              \
    NUMBER(tick, 4)                                                                                                    \
    BYTES(state.bytes, rider_state_size)

// Every block type: BLOCK(type, name, payload rule, bytes of the rule). A
// type not listed is skipped whole.
//   entries: whole entries of that many bytes, else the block is skipped
//   first:   the first that many bytes are read, the rest skipped
//   at_most: read when it holds at most that many bytes, else skipped
#define DEMO_BLOCKS(BLOCK)                                                                                             \
    BLOCK(demo_block_states, states, entries, demo_entry_size)                                                         \
    BLOCK(demo_block_message, message, first, demo_payload_max)                                                        \
    BLOCK(demo_block_erode, erode, at_most, demo_payload_max)                                                          \
    BLOCK(demo_block_erosion, erosion, at_most, demo_payload_max)

struct DemoBlockHead {
    uint32_t link;
    int tick;
    int type;
};

struct DemoEntry {
    int rider;
    int tick;
    RiderState state;
};

enum class DemoPayloadRule { entries, first, at_most };

struct DemoBlockLayout {
    int type;
    const char *name;
    DemoPayloadRule rule;
    uint32_t bytes;
};

#define DEMO_BLOCK_LAYOUT(type, name, rule, bytes) {type, #name, DemoPayloadRule::rule, bytes},
inline constexpr DemoBlockLayout demo_block_layouts[] = {DEMO_BLOCKS(DEMO_BLOCK_LAYOUT)};
#undef DEMO_BLOCK_LAYOUT

// Writes demo_block_header_size bytes.
void encode_demo_block_head(const DemoBlockHead &head, uint8_t *out);
DemoBlockHead decode_demo_block_head(const uint8_t *in);
// Writes demo_entry_size bytes.
void encode_demo_entry(const DemoEntry &entry, uint8_t *out);
DemoEntry decode_demo_entry(const uint8_t *in);

// How a payload of `size` bytes of a block of `type` is read: `read` bytes
// for the block's handler, then the rest skipped when `skip_rest`; a block
// that is not `handled` is skipped whole.
struct DemoPayloadPlan {
    bool handled;
    uint32_t read;
    bool skip_rest;
};
DemoPayloadPlan plan_demo_payload(int type, uint32_t size);
