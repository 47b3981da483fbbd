/*
 * Posts events straight into a window's queue and reads them back through next_event and
 * next_event_before, checking capacity, time order and the time limit. Each test starts from its
 * own Window, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include "platform/window.h"

namespace
{
std::vector<std::pair<int, int>> drain(Window &w)
{
    std::vector<std::pair<int, int>> out;
    InputEvent e;
    while (next_event(&w, &e))
        out.push_back({e.id, e.pressed});
    return out;
}
} // namespace

TEST(EventQueue, FullQueueDropsNewcomersAndKeepsOrder)
{
    Window w;
    for (int i = 0; i < event_queue_size; i++)
        EXPECT_TRUE(post_event(w.events, 4096 + i, true, 1000 + i));
    // Time 0 is earlier than everything queued, yet the event is refused: a full queue never
    // evicts one to make room.
    EXPECT_FALSE(post_event(w.events, 9999, true, 0));
    auto events = drain(w);
    ASSERT_EQ(events.size(), 256u);
    for (int i = 0; i < event_queue_size; i++)
        EXPECT_EQ(events[i].first, 4096 + i);
}

TEST(EventQueue, SortsByTimeAndKeepsPostingOrderForEqualTimes)
{
    Window w;
    // Times 500, 700, 600, 600, 100 must come out as ids 5, 1, 3, 4, 2.
    post_event(w.events, 1, true, 500);
    post_event(w.events, 2, false, 700);
    post_event(w.events, 3, true, 600); // a late-stamped controller event
    post_event(w.events, 4, true, 600);
    post_event(w.events, 5, true, 100);
    auto events = drain(w);
    std::vector<std::pair<int, int>> expected = {{5, 1}, {1, 1}, {3, 1}, {4, 1}, {2, 0}};
    EXPECT_EQ(events, expected);
}

TEST(EventQueue, WrapsAroundTheRing)
{
    Window w;
    InputEvent e;
    // Three rounds make 600 posts with at most 200 waiting, so the 256 places are reused without
    // ever filling up.
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 200; i++)
            post_event(w.events, i, true, round * 1000 + i);
        for (int i = 0; i < 200; i++) {
            ASSERT_TRUE(next_event(&w, &e));
            EXPECT_EQ(e.id, i);
        }
    }
    EXPECT_FALSE(next_event(&w, &e));
}

TEST(EventQueue, NextEventBeforeLeavesLaterEvents)
{
    Window w;
    post_event(w.events, 4096 + 30, true, to_microseconds(2, 500000));
    post_event(w.events, 4096 + 30, false, to_microseconds(3, 0));
    InputEvent e;
    // The limit is inclusive: an event at 2.500000 s is withheld at 2.499999 and handed out at
    // 2.500000.
    EXPECT_FALSE(next_event_before(&w, 2, 499999, &e));
    ASSERT_TRUE(next_event_before(&w, 2, 500000, &e));
    EXPECT_EQ(e.id, 4096 + 30);
    EXPECT_TRUE(e.pressed);
    EXPECT_FALSE(next_event_before(&w, 2, 999999, &e));
    ASSERT_TRUE(next_event(&w, &e));
    EXPECT_FALSE(e.pressed);
}

TEST(EventQueue, NoWindowGivesNothing)
{
    InputEvent e;
    EXPECT_FALSE(next_event(nullptr, &e));
    EXPECT_FALSE(next_event_before(nullptr, 0, 0, &e));
}
