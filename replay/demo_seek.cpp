// Skipping and rewinding a demo being watched.
#include <algorithm>
#include <cmath>

#include "core/datafile.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/demo_blocks.h"
#include "replay/history.h"

namespace
{
bool read_head_at(DataStream *file, long at, DemoBlockHead *out)
{
    uint8_t h[demo_block_header_size];
    if (!seek_data(file, at) || get_block(file, h, sizeof h) != sizeof h)
        return false;
    *out = decode_demo_block_head(h);
    return true;
}

// Back through the links from the last block read to the first whose tick is
// at most `target`, or to the first block. Damaged links fall back to the start.
void walk_back(DemoPlayback &p, int target)
{
    long at = p.next_block - demo_block_header_size - p.previous_size;
    uint32_t size = static_cast<uint32_t>(p.previous_size);
    DemoBlockHead h{};
    while (at > p.first_block && read_head_at(p.file, at, &h) &&
           static_cast<long long>(h.tick) + p.tick_offset > target) {
        uint32_t before = h.link ^ size;
        long from = at - demo_block_header_size - static_cast<long>(before);
        if (from < p.first_block || before > 0x7fffffffu)
            break;
        at = from;
        size = before;
    }
    if (at > p.first_block && read_head_at(p.file, at, &h) &&
        static_cast<long long>(h.tick) + p.tick_offset <= target) {
        p.next_block = at;
        p.previous_size = static_cast<int>(h.link ^ size); // the size of the block before
    } else {
        p.next_block = p.first_block;
        p.previous_size = 0;
    }
    seek_data(p.file, p.next_block);
}

bool only_replayed_riders()
{
    for (const RaceSlot &s : race.slots)
        if (s.bike && s.kind != slot_replayed)
            return false;
    return true;
}

void run_ticks_until(int target)
{
    // Roost is only for show; seeking runs many ticks in one frame.
    auto roost = race_seams.spawn_roost;
    race_seams.spawn_roost = nullptr;
    while (race.tick < target)
        race_tick();
    race_seams.spawn_roost = roost;
}
} // namespace

void position_demo_for_tick(int c)
{
    DemoPlayback &p = demo_playback;
    if (!p.file)
        return;
    if (p.version == 6) {
        if (p.next_block <= p.first_block) {
            seek_data(p.file, p.first_block);
        } else {
            walk_back(p, std::max(c - demo_read_ahead_ticks, 0));
        }
    } else {
        long frame = static_cast<long>(p.riders.size()) * p.record_size;
        seek_data(p.file, p.first_block + static_cast<long>(c) * frame);
    }
    p.next_tick = c;
    p.ended = false;
}

void step_back_gates(GateProgress *g, int c)
{
    while (g->position > 0) {
        int i = g->position - 1;
        bool missing = i >= g->time_count || g->times[i] < 0;
        if (!missing && g->times[i] <= c)
            break;
        g->position--;
    }
}

void seek_demo(double seconds)
{
    DemoPlayback &p = demo_playback;
    if (!p.file || demo_recording.file || !only_replayed_riders())
        return;
    int ticks = static_cast<int>(std::lround(seconds * 128));
    if (seconds > 0 && (p.version == 6 || app.flags.accurate_skip)) {
        // Running the ticks makes erosion and gate passages happen as in real time.
        run_ticks_until(race.tick + ticks);
        return;
    }
    int c = std::max(race.tick + ticks - 1, 0);
    position_demo_for_tick(c);
    if (c < race.tick) {
        // Through the race's setter, so laps and the finished flags of the
        // rider and his bike go back with the position.
        for (int i = 0; i < slot_count; i++) {
            if (!race.slots[i].bike)
                continue;
            GateProgress back = race.slots[i].gates;
            step_back_gates(&back, c);
            if (back.position != race.slots[i].gates.position)
                set_slot_gate_position(i, back.position);
        }
        race.results_rewound = race.results_rewound || race.results_final;
        race.results_final = false;
        update_standings();
    }
    race.tick = c;
    reset_histories();
    demo_player_step();
    race_tick();
}
