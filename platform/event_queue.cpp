/*
 * Inserts events by time from the tail of a ring and takes them from its head once their time has
 * come, each operation under the queue's lock, so that the head is the earliest event waiting.
 */
#include "platform/event_queue.h"

#include <climits>

bool post_event(EventQueue &q, int id, bool pressed, int64_t time_us)
{
    std::lock_guard<std::recursive_mutex> guard(q.lock);
    if (q.count >= event_queue_size)
        return false;
    QueuedEvent e{(uint32_t)id & ~event_release_bit, time_us};
    if (!pressed)
        e.id |= event_release_bit;
    // Walk back from the tail over later events, so equal times keep the order
    // they were posted in and a late-stamped controller event still sorts in.
    int slot = q.count;
    // With 10, 20 and 30 queued, posting another 20 moves 30 up one slot and lands behind the
    // older 20.
    while (slot > 0) {
        const QueuedEvent &before = q.ring[(q.head + slot - 1) % event_queue_size];
        if (before.time_us <= time_us)
            break;
        q.ring[(q.head + slot) % event_queue_size] = before;
        slot--;
    }
    q.ring[(q.head + slot) % event_queue_size] = e;
    q.count++;
    return true;
}

bool take_event(EventQueue &q, int64_t limit_us, InputEvent *event)
{
    std::lock_guard<std::recursive_mutex> guard(q.lock);
    if (q.count == 0)
        return false;
    const QueuedEvent &e = q.ring[q.head];
    if (e.time_us > limit_us)
        return false;
    // With a null event the head is still removed, just not reported.
    if (event) {
        event->id = (int)(e.id & ~event_release_bit);
        event->pressed = (e.id & event_release_bit) == 0;
    }
    q.head = (q.head + 1) % event_queue_size;
    q.count--;
    return true;
}

void clear_events(EventQueue &q)
{
    std::lock_guard<std::recursive_mutex> guard(q.lock);
    q.head = 0;
    q.count = 0;
}
