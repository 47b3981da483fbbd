// Playing a demo file back: its blocks (or frames, in the old formats) feed
// the histories of the demo riders a little ahead of the race tick.
#include <algorithm>
#include <cstdio>

#include "core/datafile.h"
#include "core/messages.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/demo_blocks.h"
#include "replay/history.h"
#include "sim/erosion.h"
#include "track/terrain.h"

DemoPlayback demo_playback;
std::string demo_playback_choice;

namespace
{
// A recorded tick moved by the offset; damaged files may hold any tick, and
// the sum must not overflow.
int shifted(int tick, long long offset)
{
    // The offset is long long, so the sum is made in 64 bits before it is clamped. A tick of
    // 2000000000 with offset 0 becomes 1073741824.
    return static_cast<int>(std::clamp<long long>(tick + offset, -(1 << 30), 1 << 30));
}

// Seeks from the start of the current block, which next_block still holds until read_block moves
// it on. The result is the same however much of the payload has been read.
bool skip_payload(DemoPlayback &p, uint32_t size)
{
    return seek_data(p.file, p.next_block + demo_block_header_size + static_cast<long>(size));
}

// The slot of the rider numbered `rider` in the file, or no_slot.
int rider_slot(const DemoPlayback &p, int rider)
{
    return rider < static_cast<int>(p.riders.size()) ? p.riders[rider].slot : no_slot;
}

// The handlers of the block list, one per type, each given the bytes its
// payload rule lets it read.

bool play_states(DemoPlayback &p, int block_tick, uint32_t size)
{
    if (p.first_tick < 0) {
        p.first_tick = block_tick;
        if (p.ghost)
            p.tick_offset = shifted(race.tick, -static_cast<long long>(block_tick)); // the ghost starts now
        else
            race.tick = std::clamp(block_tick, 0, 1 << 30);
    }
    for (uint32_t k = 0; k < size / demo_entry_size; k++) {
        uint8_t entry[demo_entry_size];
        if (get_block(p.file, entry, sizeof entry) != sizeof entry)
            return false;
        DemoEntry e = decode_demo_entry(entry);
        int slot = rider_slot(p, e.rider);
        if (slot >= slot_count)
            continue; // a rider number the header does not know
        add_state_to_history(slot, e.state, shifted(e.tick, p.tick_offset));
    }
    return true;
}

// The size comes from the file and is allocated as it stands, so callers limit it to
// demo_payload_max first.
bool read_small_payload(DemoPlayback &p, uint32_t size, std::string *out)
{
    out->resize(size);
    return size == 0 || get_block(p.file, out->data(), size) == size;
}

bool play_erode(DemoPlayback &p, int, uint32_t size)
{
    std::string text;
    if (!read_small_payload(p, size, &text))
        return false;
    int erode;
    if (sscanf(text.c_str(), "erode %d", &erode) == 1)
        race.erode = erode;
    return true;
}

bool play_erosion(DemoPlayback &p, int, uint32_t size)
{
    std::string events;
    if (!read_small_payload(p, size, &events))
        return false;
    // Rewinding reads blocks again; ground already dug must not be dug twice.
    if (p.next_block > p.last_erosion) {
        // A time-trial ghost rides over the player's own earlier ruts, which
        // are in the ground already; digging them again would double them.
        if (!p.ghost)
            unpack_erosion_packet(terrain, reinterpret_cast<const uint8_t *>(events.data()), static_cast<int>(size));
        p.last_erosion = p.next_block;
    }
    return true;
}

bool play_message(DemoPlayback &p, int, uint32_t size)
{
    std::string text;
    if (!read_small_payload(p, size, &text))
        return false;
    show_message("%s", text.c_str());
    return true;
}

bool play_handler(DemoPlayback &p, int type, int tick, uint32_t read)
{
    switch (type) {
#define PLAY_CASE(type, name, rule, bytes)                                                                             \
    case type:                                                                                                         \
        return play_##name(p, tick, read);
        DEMO_BLOCKS(PLAY_CASE)
#undef PLAY_CASE
    default:
        return false; // never planned: unknown types are skipped
    }
}

// What the payload rule of the block's type lets the handler read, then the rest skipped.
bool read_payload(DemoPlayback &p, int type, int tick, uint32_t size)
{
    DemoPayloadPlan plan = plan_demo_payload(type, size);
    if (!plan.handled)
        return skip_payload(p, size);
    if (!play_handler(p, type, tick, plan.read))
        return false;
    return !plan.skip_rest || skip_payload(p, size);
}

// One block; false when the file ends or the block is cut short.
bool read_block(DemoPlayback &p)
{
    uint8_t bytes[demo_block_header_size];
    if (get_block(p.file, bytes, sizeof bytes) != sizeof bytes)
        return false;
    DemoBlockHead head = decode_demo_block_head(bytes);
    uint32_t size = head.link ^ static_cast<uint32_t>(p.previous_size);
    int tick = head.tick;
    // A size beyond what an int holds cannot come from a recorder.
    if (size > 0x7fffffffu - demo_block_header_size || !read_payload(p, head.type, tick, size))
        return false;
    p.previous_size = static_cast<int>(size);
    p.next_block += demo_block_header_size + static_cast<long>(size);
    if (p.first_tick >= 0)
        p.next_tick = shifted(tick, p.tick_offset);
    return true;
}

// With next_tick at 1000, reading resumes at race tick 936. The limit of 128 blocks bounds the
// work of one step; what is left waits for the next.
void play_blocks(DemoPlayback &p)
{
    for (int n = 0; n < demo_blocks_per_step && !p.ended &&
                    race.tick >= static_cast<long long>(p.next_tick) - demo_read_ahead_ticks;
         n++)
        if (!read_block(p))
            p.ended = true;
}

// One frame: a record for each replayed slot in slot order, as many as the
// demo has riders; records beyond the replayed slots are passed over.
bool play_frame(DemoPlayback &p)
{
    int rider = 0, riders = static_cast<int>(p.riders.size());
    bool any = false;
    for (int slot = 0; slot < slot_count && rider < riders; slot++) {
        if (!race.slots[slot].bike || race.slots[slot].kind != slot_replayed)
            continue;
        rider++;
        // Zeroed because a version 4 record fills only 26 of the 39 bytes.
        RiderState s{};
        if (get_block(p.file, s.bytes, p.record_size) != static_cast<size_t>(p.record_size)) {
            p.silent[slot] = true;
            continue;
        }
        p.silent[slot] = false;
        any = true;
        add_state_to_history(slot, s, p.next_tick);
    }
    // Records of riders without a slot must still be consumed, or the next frame would start in
    // the middle of this one.
    for (; rider < riders; rider++) {
        uint8_t skip[rider_state_size];
        if (get_block(p.file, skip, p.record_size) == static_cast<size_t>(p.record_size))
            any = true;
    }
    p.next_tick++;
    return any;
}

void play_frames(DemoPlayback &p)
{
    // Frames carry no tick of their own: the first gets the race tick of the first step and each
    // later one the next tick. At race tick 100 the loop below reads up to the frame for 108.
    if (!p.started) {
        p.next_tick = race.tick;
        p.started = true;
    }
    while (!p.ended && race.tick >= static_cast<long long>(p.next_tick) - 8)
        if (!play_frame(p))
            p.ended = true;
}
} // namespace

// Owns the stream from the call on, so a bad header closes it too. The previous playback is closed
// first even when the new one then fails to open.
bool open_demo_stream(DataStream *stream, const char *name, bool ghost)
{
    close_demo_playback();
    DemoHeader h;
    if (!stream)
        return false;
    if (!read_demo_header(stream, &h)) {
        close_data(stream);
        return false;
    }
    DemoPlayback &p = demo_playback;
    p.file = stream;
    p.name = name;
    p.track = h.track;
    p.duration_ticks = h.duration_ticks;
    p.extra_laps = h.extra_laps;
    p.start_tick = h.start_tick;
    p.version = h.version;
    p.record_size = h.version == 4 ? rider_state_v4_size : rider_state_size;
    p.riders = h.riders;
    p.ghost = ghost;
    p.first_tick = -1;
    p.tick_offset = 0;
    p.next_tick = 0;
    p.started = false;
    p.ended = false;
    p.previous_size = 0;
    p.first_block = p.next_block = data_position(stream);
    p.last_erosion = -1;
    std::fill(p.silent, p.silent + slot_count, false);
    history.format = h.version == 4 ? 4 : 5;
    return true;
}

bool open_demo_playback(const char *name, bool ghost)
{
    return open_demo_stream(open_data(name, "rb"), name, ghost);
}

void close_demo_playback()
{
    DemoPlayback &p = demo_playback;
    if (p.file)
        close_data(p.file);
    p.file = nullptr;
    p.riders.clear();
    p.name.clear();
    history.format = 5;
}

void demo_player_step()
{
    DemoPlayback &p = demo_playback;
    if (!p.file)
        return;
    if (p.version == 6)
        play_blocks(p);
    else
        play_frames(p);
}

void demo_step(int tick)
{
    demo_recorder_step(tick, false);
    demo_player_step();
}
