// Tests made from the demo block list (replay/demo_blocks.h): the head and
// the states entry lie where files already on disk have them; every listed
// block written by the recorder plays back as it was written; every prefix
// of it ends playback having taken just what the prefix holds; and a payload
// beyond its type's rule is passed over without losing the next block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/messages.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/demo_blocks.h"
#include "replay/history.h"
#include "sim/erosion.h"
#include "track/terrain.h"

namespace
{
constexpr int first_slot = 20; // rider i of the file plays in slot 20 + i

RiderState state_of(int marker)
{
    RiderState s;
    for (int i = 0; i < rider_state_size; i++)
        s.bytes[i] = static_cast<uint8_t>(marker * 13 + i);
    return s;
}

// A payload for each listed type, and what playing it must do.
struct Sample {
    std::vector<uint8_t> payload;
    std::vector<DemoEntry> entries; // states
    std::string message;
    int erode = 0;
    std::vector<uint8_t> erosion;
};

Sample sample_of(int type)
{
    Sample s;
    auto text = [&](const std::string &t) { s.payload.assign(t.begin(), t.end()); };
    switch (type) {
    case demo_block_states:
        s.entries = {{0, 104, state_of(1)}, {1, 104, state_of(2)}, {0, 108, state_of(3)}};
        for (const DemoEntry &e : s.entries) {
            uint8_t bytes[demo_entry_size];
            encode_demo_entry(e, bytes);
            s.payload.insert(s.payload.end(), bytes, bytes + demo_entry_size);
        }
        break;
    case demo_block_message:
        s.message = "Anna: hello";
        text(s.message);
        break;
    case demo_block_erode:
        s.erode = 42;
        text("erode 42");
        break;
    case demo_block_erosion:
        s.erosion.assign(17 + 4 * 2, 7);
        s.erosion[0] = 1;
        s.payload = s.erosion;
        break;
    default:
        ADD_FAILURE() << "no sample for block type " << type << ": add one with the block";
    }
    return s;
}

std::vector<uint8_t> event_bytes(const ErosionEvent *events, int count)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(events);
    return {b, b + sizeof(ErosionEvent) * static_cast<size_t>(count)};
}

// The events playback queued for digging.
std::vector<uint8_t> queued_erosion()
{
    std::vector<uint8_t> out;
    const ErosionQueue &q = erosion_queue;
    for (int k = 0; k < q.count; k++) {
        std::vector<uint8_t> e = event_bytes(&q.events[(q.read + k) % erode_queue_size], 1);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// The events an erosion packet stands for on the test's ground.
std::vector<uint8_t> decoded(const std::vector<uint8_t> &packet)
{
    ErosionEvent events[erosion_packet_points];
    int n = decode_erosion_packet(packet.data(), static_cast<int>(packet.size()), terrain.world_size, events,
                                  erosion_packet_points);
    return event_bytes(events, n);
}

// What playback did: the states fed to each rider's slot, the newest
// message, the erode setting and the erosion events applied.
struct Seen {
    std::vector<DemoEntry> entries;
    std::string message;
    int erode;
    std::vector<uint8_t> erosion;
};

class DemoBlocks : public ::testing::Test
{
  protected:
    std::string dir;

    void SetUp() override
    {
        char pattern[] = "/tmp/trialto_blocks_XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        setenv("HOLM_LOGFILE", (dir + "/log.txt").c_str(), 1);
        reset_data_roots();
        terrain.world_size = 1024; // the events' coordinates are decoded on it
    }
    void TearDown() override
    {
        close_demo_playback();
        clear_erosion_queue();
        terrain = {};
        reset_data_roots();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The recorder's file: a two-rider header and the blocks written into it.
    std::vector<uint8_t> record(const std::vector<std::pair<int, std::vector<uint8_t>>> &blocks)
    {
        DemoHeader h{6, 0, 0, 100, "t", {}};
        h.riders = {DemoRider{{"a"}, 1, "1", "A", 0}, DemoRider{{"b"}, 1, "2", "B", 1}};
        DataStream *out = open_data("@demos/blocks.qzdemo", "wb");
        EXPECT_NE(out, nullptr);
        write_demo_header(out, h);
        demo_recording = {};
        demo_recording.file = out;
        for (const auto &[type, payload] : blocks)
            write_demo_block(type, 116, payload.data(), static_cast<int>(payload.size()));
        stop_demo_recording();
        DataStream *in = open_data("@demos/blocks.qzdemo", "rb");
        std::vector<uint8_t> bytes(1 << 16);
        bytes.resize(get_block(in, bytes.data(), bytes.size()));
        close_data(in);
        return bytes;
    }

    // Plays the first `length` bytes of a file until it ends.
    Seen play(const std::vector<uint8_t> &file, size_t length)
    {
        reset_histories();
        clear_messages();
        race.tick = 0;
        race.erode = 0;
        clear_erosion_queue();
        // A copy just as long, so that reading past it is a fault the sanitizers see.
        std::vector<uint8_t> bytes(file.begin(), file.begin() + static_cast<long>(length));
        Seen seen{};
        if (!open_demo_stream(open_memory_data(bytes.data(), bytes.size()), "memory", false)) {
            ADD_FAILURE() << "the header did not read";
            return seen;
        }
        for (size_t i = 0; i < demo_playback.riders.size(); i++)
            demo_playback.riders[i].slot = first_slot + static_cast<int>(i);
        for (int step = 0; step < 16 && !demo_playback.ended; step++)
            demo_player_step();
        EXPECT_TRUE(demo_playback.ended);
        close_demo_playback();
        for (int rider = 0; rider < 2; rider++) {
            int slot = first_slot + rider;
            int n = history.count[slot];
            int at = (history.head[slot] - n + 1 + 2 * history_length) % history_length;
            for (int k = 0; k < n; k++, at = (at + 1) % history_length)
                seen.entries.push_back({rider, history.ticks[slot][at], history.states[slot][at]});
        }
        seen.message = message_line(0);
        seen.erode = race.erode;
        seen.erosion = queued_erosion();
        return seen;
    }
};

// The entries in the order playback hands them out: rider by rider, by tick.
std::vector<DemoEntry> by_rider(std::vector<DemoEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DemoEntry &a, const DemoEntry &b) { return a.rider < b.rider; });
    return entries;
}

void expect_entries(const std::vector<DemoEntry> &seen, const std::vector<DemoEntry> &expected)
{
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].rider, expected[i].rider);
        EXPECT_EQ(seen[i].tick, expected[i].tick);
        EXPECT_EQ(0, memcmp(seen[i].state.bytes, expected[i].state.bytes, rider_state_size));
    }
}

// What a block whose first `held` payload bytes are there must have done.
void expect_played(const DemoBlockLayout &b, const Sample &s, const Seen &seen, size_t held)
{
    bool whole = held == s.payload.size();
    std::vector<DemoEntry> entries;
    if (b.rule == DemoPayloadRule::entries)
        entries.assign(s.entries.begin(), s.entries.begin() + static_cast<long>(held / b.bytes));
    expect_entries(seen.entries, by_rider(entries));
    EXPECT_EQ(seen.message, whole ? s.message : "");
    EXPECT_EQ(seen.erode, whole ? s.erode : 0);
    EXPECT_EQ(seen.erosion, whole ? decoded(s.erosion) : std::vector<uint8_t>{});
}
} // namespace

TEST(DemoBlockFields, HeadAndEntryLieWhereFilesOnDiskHaveThem)
{
    uint8_t head[demo_block_header_size];
    encode_demo_block_head({0x04030201u, -2, 9}, head);
    const uint8_t expected_head[] = {1, 2, 3, 4, 0xfe, 0xff, 0xff, 0xff, 9};
    EXPECT_EQ(0, memcmp(head, expected_head, sizeof head));
    DemoBlockHead h = decode_demo_block_head(head);
    EXPECT_EQ(h.link, 0x04030201u);
    EXPECT_EQ(h.tick, -2);
    EXPECT_EQ(h.type, 9);

    uint8_t entry[demo_entry_size];
    encode_demo_entry({200, 0x44332211, state_of(5)}, entry);
    const uint8_t expected_start[] = {200, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(0, memcmp(entry, expected_start, sizeof expected_start));
    EXPECT_EQ(0, memcmp(entry + 5, state_of(5).bytes, rider_state_size));
    DemoEntry e = decode_demo_entry(entry);
    EXPECT_EQ(e.rider, 200);
    EXPECT_EQ(e.tick, 0x44332211);
    EXPECT_EQ(0, memcmp(e.state.bytes, state_of(5).bytes, rider_state_size));
}

TEST_F(DemoBlocks, EveryListedBlockPlaysAsTheRecorderWroteIt)
{
    for (const DemoBlockLayout &b : demo_block_layouts) {
        SCOPED_TRACE(b.name);
        Sample s = sample_of(b.type);
        std::vector<uint8_t> file = record({{b.type, s.payload}});
        Seen seen = play(file, file.size());
        expect_played(b, s, seen, s.payload.size());
    }
}

TEST_F(DemoBlocks, EveryPrefixOfABlockEndsPlaybackWithJustWhatItHolds)
{
    for (const DemoBlockLayout &b : demo_block_layouts) {
        Sample s = sample_of(b.type);
        std::vector<uint8_t> file = record({{b.type, s.payload}});
        size_t block = demo_block_header_size + s.payload.size();
        size_t start = file.size() - block;
        for (size_t cut = 0; cut < block; cut++) {
            SCOPED_TRACE(std::string(b.name) + " cut to " + std::to_string(cut));
            Seen seen = play(file, start + cut);
            size_t held = cut < demo_block_header_size ? 0 : cut - demo_block_header_size;
            expect_played(b, s, seen, held);
        }
    }
}

TEST_F(DemoBlocks, APayloadBeyondItsRuleIsPassedOverAndTheNextBlockIsRead)
{
    DemoEntry next{1, 120, state_of(9)};
    std::vector<uint8_t> next_payload(demo_entry_size);
    encode_demo_entry(next, next_payload.data());
    for (const DemoBlockLayout &b : demo_block_layouts) {
        SCOPED_TRACE(b.name);
        // One byte past whole entries; five past the bytes read first; one past the most.
        size_t size =
            b.rule == DemoPayloadRule::entries ? b.bytes + 1 : b.bytes + (b.rule == DemoPayloadRule::first ? 5 : 1);
        std::vector<uint8_t> payload(size, 'x');
        std::vector<uint8_t> file = record({{b.type, payload}, {demo_block_states, next_payload}});
        Seen seen = play(file, file.size());
        expect_entries(seen.entries, {next});
        std::string shown = b.rule == DemoPayloadRule::first ? std::string(message_length - 1, 'x') : "";
        EXPECT_EQ(seen.message, shown) << "only the first bytes are shown";
        EXPECT_EQ(seen.erode, 0);
        EXPECT_TRUE(seen.erosion.empty());
    }
}
