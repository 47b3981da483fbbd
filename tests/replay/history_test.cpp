// The per-slot state rings: insertion order, duplicates, overflow, and which
// records a pose at a given tick is made from.
#include <cstring>
#include <gtest/gtest.h>

#include "core/messages.h"
#include "race/race.h"
#include "replay/history.h"
#include "replay_fixture.h"

namespace
{
// A record whose frame x is the given fraction of the square.
RiderState at_x(double x, int marker = 0)
{
    // The zeroed record leaves the gear byte free to carry the marker, which tells two records
    // apart whatever their x.
    RiderState s{};
    put_fraction(s.bytes, x, 3);
    s.bytes[state_gear] = static_cast<uint8_t>(marker);
    return s;
}

double x_of(const RiderState &s)
{
    return get_fraction(s.bytes, 3);
}

class HistoryTest : public ::testing::Test
{
  protected:
    // The rings are global, so records left by one test would otherwise show up in the next.
    void SetUp() override { reset_histories(); }
    // Ticks from the head backwards, filled entries only.
    std::vector<int> ticks_newest_first(int slot) const
    {
        std::vector<int> out;
        int i = history.head[slot];
        // The count bounds the walk because a full ring has no empty tick to stop at.
        for (int k = 0; k < history_length; k++) {
            if (history.ticks[slot][i] == history_no_tick)
                break;
            out.push_back(history.ticks[slot][i]);
            // Adding history_length before taking 1 keeps the index from going negative: from
            // entry 0 the walk goes on at history_length - 1.
            i = (i + history_length - 1) % history_length;
        }
        return out;
    }
};

TEST_F(HistoryTest, ALateRecordIsInsertedInTickOrder)
{
    add_state_to_history(3, at_x(0.08, 8), 8);
    add_state_to_history(3, at_x(0.12, 12), 12);
    // Tick 10 arrives after 12, so it has to go in behind the head and the head must still be tick
    // 12.
    add_state_to_history(3, at_x(0.10, 10), 10);
    EXPECT_EQ(ticks_newest_first(3), (std::vector<int>{12, 10, 8}));
    int head = history.head[3];
    EXPECT_EQ(history.states[3][head].bytes[state_gear], 12) << "records move with their ticks";
    EXPECT_EQ(history.states[3][(head + history_length - 1) % history_length].bytes[state_gear], 10);
    EXPECT_EQ(history.count[3], 3);
    EXPECT_EQ(history_newest_tick(3), 12);
    EXPECT_EQ(history_newest_tick(4), history_no_tick);
}

// The markers 1 and 2 show which record stayed. The count must not rise either, since a duplicate
// takes no entry.
TEST_F(HistoryTest, TheFirstRecordForATickWins)
{
    add_state_to_history(0, at_x(0.1, 1), 12);
    add_state_to_history(0, at_x(0.2, 2), 12);
    EXPECT_EQ(ticks_newest_first(0), (std::vector<int>{12}));
    EXPECT_EQ(history.states[0][history.head[0]].bytes[state_gear], 1);
    EXPECT_EQ(history.count[0], 1);
}

TEST_F(HistoryTest, AFullRingDropsItsOldestRecord)
{
    // Ticks run 0, 4, 8 and so on for ten records more than fit, so 0 to 36 are pushed out and 40
    // is the oldest left.
    for (int i = 0; i < history_length + 10; i++)
        add_state_to_history(159, at_x(0), 4 * i);
    std::vector<int> t = ticks_newest_first(159);
    ASSERT_EQ(t.size(), static_cast<size_t>(history_length));
    EXPECT_EQ(t.front(), 4 * (history_length + 9));
    EXPECT_EQ(t.back(), 40);
    EXPECT_EQ(history.count[159], history_length);

    // Older than everything kept: it becomes the oldest, the previous oldest goes.
    add_state_to_history(159, at_x(0), 1);
    t = ticks_newest_first(159);
    ASSERT_EQ(t.size(), static_cast<size_t>(history_length));
    EXPECT_EQ(t.front(), 4 * (history_length + 9));
    EXPECT_EQ(t.back(), 1);
    // Tick 1 took the place of 40, so the next oldest is 44.
    EXPECT_EQ(t[t.size() - 2], 44);
    // The list is newest first, so it is read in reverse to check for rising ticks.
    EXPECT_TRUE(std::is_sorted(t.rbegin(), t.rend()));
}

TEST_F(HistoryTest, ASlotOutOfRangeIsRefusedWithAMessage)
{
    // slot_count is the first index past the end and -1 the last one before the start, so both
    // edges of the range are tried.
    clear_messages();
    add_state_to_history(slot_count, at_x(0.5), 4);
    add_state_to_history(-1, at_x(0.5), 4);
    EXPECT_STREQ(message_line(0), "add_state_to_history: slot out of range");
    HistoryPose p;
    EXPECT_FALSE(history_pose(slot_count, 4, &p));
}

TEST_F(HistoryTest, NegativeTicksAreDropped)
{
    add_state_to_history(1, at_x(0.5), -1);
    add_state_to_history(1, at_x(0.5), -7);
    HistoryPose p;
    // A pose needs at least one record, so a false here shows that neither negative tick was
    // stored.
    EXPECT_FALSE(history_pose(1, 0, &p));
}

// The span is the distance in ticks between the two records, or 1 when both are the same record,
// so that dividing by it stays possible.
struct PoseCase {
    const char *name;
    int tick;
    int older_tick, newer_tick, span;
    double x; // frame x of the pose
};

TEST_F(HistoryTest, PoseTakesTheRecordsAroundTheTick)
{
    // x moves 0.001 of the square per tick.
    for (int t : {100, 104, 108, 112})
        add_state_to_history(7, at_x(t * 0.001), t);
    // The last two records also serve ticks beyond them. Tick 120 is (120 - 108) / 4 = 3 spans
    // from 108, giving 0.108 + 3 * 0.004 = 0.120. Tick 312 is held to 112 + 64 = 176, giving
    // 0.176. A tick that falls on a record uses it as the newer one, except for the oldest, which
    // has nothing before it.
    const PoseCase cases[] = {
        {"on a record", 108, 104, 108, 4, 0.108},
        {"between records", 110, 108, 112, 4, 0.110},
        {"just after a record", 105, 104, 108, 4, 0.105},
        {"before every record", 50, 100, 100, 1, 0.100},
        {"on the oldest record", 100, 100, 100, 1, 0.100},
        {"after the newest", 120, 108, 112, 4, 0.120},
        {"far after the newest: 64 ticks at most", 312, 108, 112, 4, 0.176},
        {"negative ticks count as 0", -40, 100, 100, 1, 0.100},
    };
    for (const PoseCase &c : cases) {
        HistoryPose p;
        ASSERT_TRUE(history_pose(7, c.tick, &p)) << c.name;
        EXPECT_EQ(p.older_tick, c.older_tick) << c.name;
        EXPECT_EQ(p.newer_tick, c.newer_tick) << c.name;
        EXPECT_EQ(p.span, c.span) << c.name;
        EXPECT_NEAR(x_of(p.pose), c.x, 1e-6) << c.name;
    }
}

TEST_F(HistoryTest, OneRecordOrNoneStandsStill)
{
    HistoryPose p;
    EXPECT_FALSE(history_pose(2, 10, &p));
    add_state_to_history(2, at_x(0.3), 20);
    // Ticks before, on and long after the only record give the same pose, because a single record
    // shows no movement to carry on.
    for (int t : {0, 20, 500}) {
        ASSERT_TRUE(history_pose(2, t, &p));
        EXPECT_EQ(p.span, 1);
        EXPECT_NEAR(x_of(p.pose), 0.3, 1e-6);
        EXPECT_EQ(memcmp(p.newer.bytes, p.older.bytes, rider_state_size), 0);
    }
}

TEST_F(HistoryTest, ResetEmptiesEveryRing)
{
    add_state_to_history(5, at_x(0.3), 20);
    reset_histories();
    HistoryPose p;
    EXPECT_FALSE(history_pose(5, 20, &p));
    EXPECT_EQ(history.count[5], 0);
}

// Through the bike: the replayed slot's frame follows its ring.
class PoseFromHistory : public BikeOnFlatGround
{
};

TEST_F(PoseFromHistory, AReplayedSlotIsPosedAndMovesTowardsTheNextRecord)
{
    // The slot only borrows the fixture's bike. TearDown still destroys it.
    race.slots[0].bike = bike;
    race.slots[0].kind = slot_replayed;
    deactivate_bike(bike);
    DecodedPose d{};
    d.frame_quaternion[0] = d.rider_quaternion[0] = 1;
    d.has_rider_offset = true;
    d.rider_offset[1] = 2.5;
    d.frame_position[1] = 10;
    for (int t = 0; t <= 16; t += 4) {
        // Each tick adds 0.25 ft, and at 128 ticks a second that is 32 ft/s.
        d.frame_position[0] = 100 + t * 0.25; // 32 ft/s
        d.frame_position[2] = 200;
        RiderState s;
        encode_pose_values(d, bike->model.linkage_curve[2], bike->model.fork_travel, &s);
        add_state_to_history(0, s, t);
    }
    // Tick 6 lies halfway between the records at 4 (x 101) and 8 (x 102), hence 101.5. The body
    // must also get the speed of that movement, not just the place.
    pose_replayed_riders(6);
    const dReal *p = dBodyGetPosition(bike->bodies[body_frame]);
    EXPECT_NEAR(p[0], 101.5, 1e-3);
    EXPECT_NEAR(p[1], 10, 1e-3);
    EXPECT_NEAR(dBodyGetLinearVel(bike->bodies[body_frame])[0], 32, 0.01);
    // Cleared before TearDown destroys the bike, or the global slot would keep a dangling pointer.
    race.slots[0].bike = nullptr;
}
} // namespace
