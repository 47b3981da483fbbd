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
            receive_reliable(&in, s, text(std::to_string(s).c_str()), &ready);
        EXPECT_EQ(texts(ready), c.delivered) << c.name;
    }
}

TEST(Reliable, TheEarlyListIsBounded)
{
    IncomingReliable in;
    std::vector<ReliableItem> ready;
    for (uint32_t s = 1; s < 500; s++)
        receive_reliable(&in, s, text("x"), &ready);
    EXPECT_LE(static_cast<int>(in.early.size()), max_early_reliable);
    receive_reliable(&in, 0, text("x"), &ready);
    EXPECT_EQ(static_cast<int>(ready.size()), max_early_reliable + 1);
}
