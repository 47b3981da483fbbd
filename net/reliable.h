// Items that must not be lost travel in numbered packets: the sender keeps
// each until it is acknowledged and sends it again every half second; the
// receiver acknowledges every packet it keeps, hands items on in order
// exactly once, and holds the ones that came early. Both lists are bounded,
// so a peer that never acknowledges or sends far ahead cannot make them grow
// without end.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "net/protocol.h"

inline constexpr double reliable_resend_seconds = 0.5;
inline constexpr int max_outgoing_reliable = 2048;
inline constexpr int max_early_reliable = 64;
// A packet this far beyond the expected number is not kept.
inline constexpr uint32_t reliable_window = 1024;

struct PendingItem {
    uint32_t sequence;
    ReliableItem item;
    double due; // next send time; 0: at once
};

struct OutgoingReliable {
    std::deque<PendingItem> packets;
    uint32_t next_sequence = 0;
};

struct IncomingReliable {
    uint32_t expected = 0;
    std::vector<std::pair<uint32_t, ReliableItem>> early; // sorted by number
};

// False when the queue is full (the item is dropped).
bool queue_reliable(OutgoingReliable *q, const ReliableItem &item);
// Forgets the packet with that number, wherever it stands.
void acknowledge_reliable(OutgoingReliable *q, uint32_t sequence);
// The packets among the first `window` that are due now; each is made due
// again after the resend time.
std::vector<const PendingItem *> due_reliable(OutgoingReliable *q, double now, int window);
// Takes one received packet; appends to `ready` the items that are now due
// in order (none for a resend or an early packet). False when the packet was
// not kept (too far ahead, or no room for another early one): it must not be
// acknowledged, or the sender forgets an item the receiver never had and
// every later item waits for it for good.
bool receive_reliable(IncomingReliable *in, uint32_t sequence, const ReliableItem &item,
                      std::vector<ReliableItem> *ready);
