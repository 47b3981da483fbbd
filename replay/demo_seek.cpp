// Where reading a demo being watched must resume after a skip or a rewind.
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
