// A demo recorded by the race runner (one robot on Tarvisko Arena with ruts,
// cut after its first erosion blocks) plays back as it did when it was
// recorded: its header, every state with its tick, the erode setting and the
// erosion events. Demos already on players' disks must keep playing the same.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "sim/erosion.h"
#include "track/terrain.h"

namespace
{
const char *stored_demo = TRIALTO_FIXTURES "/tarvisko_ruts.qzdemo";
constexpr int replay_slot = 3;

uint64_t fnv(const void *p, size_t n, uint64_t h)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}
constexpr uint64_t fnv_start = 14695981039346656037ull;

// The erosion events playback queued for digging, in order.
uint64_t queued_erosion_hash()
{
    uint64_t hash = fnv_start;
    const ErosionQueue &q = erosion_queue;
    for (int k = 0; k < q.count; k++)
        hash = fnv(&q.events[(q.read + k) % erode_queue_size], sizeof(ErosionEvent), hash);
    return hash;
}

// What playback fed the slot's history, oldest first: each state with its tick.
struct Fed {
    std::map<int, std::vector<uint8_t>> states;
    std::vector<int> order;
    uint64_t hash = fnv_start;

    void drain()
    {
        int n = history.count[replay_slot];
        int at = (history.head[replay_slot] - n + 1 + 2 * history_length) % history_length;
        for (int k = 0; k < n; k++, at = (at + 1) % history_length) {
            int tick = history.ticks[replay_slot][at];
            const uint8_t *s = history.states[replay_slot][at].bytes;
            uint8_t le[4] = {static_cast<uint8_t>(tick), static_cast<uint8_t>(tick >> 8),
                             static_cast<uint8_t>(tick >> 16), static_cast<uint8_t>(tick >> 24)};
            hash = fnv(s, rider_state_size, fnv(le, 4, hash));
            states[tick].assign(s, s + rider_state_size);
            order.push_back(tick);
        }
        history.count[replay_slot] = 0;
    }
};

class StoredDemo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset_histories();
        race.tick = 0;
        race.erode = 0;
        clear_erosion_queue();
        terrain.world_size = 1024; // the events' coordinates are decoded on it
    }
    void TearDown() override
    {
        close_demo_playback();
        clear_erosion_queue();
        terrain = {};
    }
    // Steps the race clock one tick at a time until the file ends.
    void play(Fed *fed)
    {
        for (int i = 0; i < 20000 && !demo_playback.ended; i++) {
            demo_player_step();
            fed->drain();
            race.tick++;
        }
    }
};

TEST_F(StoredDemo, HeaderNamesTheTrackAndTheRobot)
{
    ASSERT_TRUE(open_demo_playback(stored_demo, false));
    const DemoPlayback &p = demo_playback;
    EXPECT_EQ(p.version, 6);
    EXPECT_EQ(p.track, "tarvisko");
    EXPECT_EQ(p.duration_ticks, 0);
    EXPECT_EQ(p.extra_laps, 1);
    EXPECT_EQ(p.start_tick, 1823);
    ASSERT_EQ(p.riders.size(), 1u);
    EXPECT_EQ(p.riders[0].field_count, 5);
    EXPECT_EQ(p.riders[0].fields[0], "125sx");
    EXPECT_EQ(p.riders[0].number, "98");
    EXPECT_EQ(p.riders[0].name, "Roborider");
}

TEST_F(StoredDemo, EveryStateErodeSettingAndErosionPlaysAsRecorded)
{
    ASSERT_TRUE(open_demo_playback(stored_demo, false));
    demo_playback.riders[0].slot = replay_slot;
    Fed fed;
    play(&fed);
    EXPECT_TRUE(demo_playback.ended);
    EXPECT_EQ(demo_playback.first_tick, 16);
    // 159 blocks: the erode setting, 155 states blocks of 4 states, 3 erosion blocks.
    ASSERT_EQ(fed.order.size(), 620u);
    EXPECT_EQ(fed.order.front(), 4);
    EXPECT_EQ(fed.order.back(), 2480);
    EXPECT_EQ(fed.hash, 0xea2e7982ed848228ull);
    EXPECT_EQ(race.erode, 51200);
    // 3 erosion blocks of 375 bytes in all: (375 - 3 * 17) / 4 + 3 events.
    EXPECT_EQ(erosion_queue.count, 84);
    EXPECT_EQ(queued_erosion_hash(), 0x62a67610cc637bdull);
}

TEST_F(StoredDemo, RewindingReadsTheSameStatesAgainAndDigsNothingTwice)
{
    ASSERT_TRUE(open_demo_playback(stored_demo, false));
    demo_playback.riders[0].slot = replay_slot;
    Fed first;
    play(&first);
    const int target = 2300;
    position_demo_for_tick(target);
    reset_histories();
    race.tick = target;
    Fed again;
    play(&again);
    ASSERT_FALSE(again.order.empty());
    EXPECT_LE(again.order.front(), target - demo_read_ahead_ticks);
    EXPECT_GT(again.order.front(), target - demo_read_ahead_ticks - 32) << "only about a block before the target";
    EXPECT_EQ(again.order.back(), 2480);
    for (int tick : again.order)
        EXPECT_EQ(again.states[tick], first.states[tick]) << "tick " << tick;
    EXPECT_EQ(erosion_queue.count, 84) << "erosion already applied is not applied again";
}
} // namespace
