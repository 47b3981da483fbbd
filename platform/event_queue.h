// The window's queue of time-stamped input events. A fixed ring kept in time
// order: posting never allocates, and a full queue drops the newcomer rather
// than an event the game has not seen yet.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/platform.h"

inline constexpr int event_queue_size = 256;
inline constexpr uint32_t event_release_bit = 0x80000000u;

struct QueuedEvent {
    uint32_t id; // bit 31 marks a release
    int64_t time_us;
};

struct EventQueue {
    std::recursive_mutex lock;
    QueuedEvent ring[event_queue_size];
    int head = 0;
    int count = 0;
};

inline int64_t to_microseconds(int64_t seconds, int64_t microseconds)
{
    return seconds * 1000000 + microseconds;
}

// Returns false when the queue was full and the event was dropped.
bool post_event(EventQueue &q, int id, bool pressed, int64_t time_us);
// Takes the head event if its time is not later than the limit.
bool take_event(EventQueue &q, int64_t limit_us, InputEvent *event);
void clear_events(EventQueue &q);
