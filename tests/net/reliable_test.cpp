// Reliable items: resent until acknowledged, handed on once and in order.
#include <gtest/gtest.h>

#include "net/reliable.h"

namespace
{
ReliableItem text(const char *s)
{
    return {item_text, 0, s, {}, {}};
}

std::vector<std::string> texts(const std::vector<ReliableItem> &items)
{
    std::vector<std::string> out;
    for (const ReliableItem &i : items)
        out.push_back(i.text);
    return out;
}
} // namespace

TEST(Reliable, APacketIsResentEveryHalfSecondUntilAcknowledged)
{
    OutgoingReliable q;
    ASSERT_TRUE(queue_reliable(&q, text("a")));
    ASSERT_TRUE(queue_reliable(&q, text("b")));
    EXPECT_EQ(due_reliable(&q, 10.0, 1).size(), 1u);
    EXPECT_EQ(due_reliable(&q, 10.2, 1).size(), 0u);
    auto again = due_reliable(&q, 10.5, 1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->sequence, 0u);
    acknowledge_reliable(&q, 0);
    auto next = due_reliable(&q, 10.6, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->item.text, "b");
    acknowledge_reliable(&q, 7); // unknown: nothing happens
    EXPECT_EQ(q.packets.size(), 1u);
}

TEST(Reliable, TheOutgoingQueueIsBounded)
{
    OutgoingReliable q;
    for (int i = 0; i < max_outgoing_reliable; i++)
        ASSERT_TRUE(queue_reliable(&q, text("x")));
    EXPECT_FALSE(queue_reliable(&q, text("x")));
}

TEST(Reliable, DuplicatesAreHandedOnOnceAndEarlyOnesWaitForTheirTurn)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> arrivals;
        std::vector<std::string> delivered;
    } cases[] = {
        {"in order", {0, 1, 2}, {"0", "1", "2"}},
        {"duplicate", {0, 0, 1, 1, 0}, {"0", "1"}},
        {"out of order", {2, 1, 0}, {"0", "1", "2"}},
        {"early duplicate", {1, 1, 0, 2}, {"0", "1", "2"}},
        {"far ahead is not kept", {reliable_window, 0}, {"0"}},
    };
    for (const Case &c : cases) {
        IncomingReliable in;
        std::vector<ReliableItem> ready;
        for (uint32_t s : c.arrivals)
            (void)receive_reliable(&in, s, text(std::to_string(s).c_str()), &ready);
        EXPECT_EQ(texts(ready), c.delivered) << c.name;
    }
}

TEST(Reliable, TheEarlyListIsBounded)
{
    IncomingReliable in;
    std::vector<ReliableItem> ready;
    int kept = 0;
    for (uint32_t s = 1; s < 500; s++)
        kept += receive_reliable(&in, s, text("x"), &ready);
    EXPECT_EQ(kept, max_early_reliable) << "only the packets held may be acknowledged";
    EXPECT_LE(static_cast<int>(in.early.size()), max_early_reliable);
    EXPECT_TRUE(receive_reliable(&in, 0, text("x"), &ready));
    EXPECT_EQ(static_cast<int>(ready.size()), max_early_reliable + 1);
    EXPECT_TRUE(receive_reliable(&in, 0, text("x"), &ready)) << "a duplicate is acknowledged again";
    EXPECT_FALSE(receive_reliable(&in, reliable_window + 100, text("x"), &ready));
}

// A busy stream on a lossy link: the sender keeps a wide window in flight,
// so while a lost packet waits for its resend, more arrive after it than the
// receiver can hold. Those it drops must come again; acknowledged, they were
// forgotten, and every item after the first of them waited for good (riders'
// gate passages stopped coming in a forty-rider race with ruts).
TEST(Reliable, NothingIsLostWhenMoreArriveEarlyThanTheReceiverHolds)
{
    OutgoingReliable out;
    IncomingReliable in;
    std::vector<ReliableItem> ready;
    const int items = 600, window = 100;
    for (int i = 0; i < items; i++)
        ASSERT_TRUE(queue_reliable(&out, text(std::to_string(i).c_str())));
    std::vector<int> sends(items, 0);
    double now = 0;
    for (int round = 0; round < 2000 && !out.packets.empty(); round++, now += 0.1) {
        std::vector<PendingItem> sent;
        for (const PendingItem *p : due_reliable(&out, now, window))
            sent.push_back(*p);
        for (const PendingItem &p : sent) {
            if (sends[p.sequence]++ == 0 && p.sequence % 40 == 0)
                continue; // lost on its first way
            if (receive_reliable(&in, p.sequence, p.item, &ready))
                acknowledge_reliable(&out, p.sequence);
        }
    }
    ASSERT_EQ(static_cast<int>(ready.size()), items);
    for (int i = 0; i < items; i++)
        EXPECT_EQ(ready[i].text, std::to_string(i));
}
