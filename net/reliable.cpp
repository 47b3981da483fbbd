// The reliable item lists of one connection end.
#include "net/reliable.h"

#include <algorithm>

// Numbers outgoing items and puts incoming ones back in order for one end of a connection. A
// queued item is offered by due_reliable again and again until acknowledge_reliable erases it; on
// the other end receive_reliable passes items on by number and parks early ones in a sorted list.
// No socket is touched here, so the caller sends what is due and acknowledges what was accepted.
bool queue_reliable(OutgoingReliable *q, const ReliableItem &item)
{
    if (static_cast<int>(q->packets.size()) >= max_outgoing_reliable)
        return false;
    q->packets.push_back({q->next_sequence++, item, 0});
    return true;
}

void acknowledge_reliable(OutgoingReliable *q, uint32_t sequence)
{
    auto it = std::find_if(q->packets.begin(), q->packets.end(),
                           [&](const PendingItem &p) { return p.sequence == sequence; });
    if (it != q->packets.end())
        q->packets.erase(it);
}

// The pointers lead into the deque, so use them before acknowledge_reliable erases a packet.
std::vector<const PendingItem *> due_reliable(OutgoingReliable *q, double now, int window)
{
    std::vector<const PendingItem *> due;
    int n = std::min(window, static_cast<int>(q->packets.size()));
    for (int i = 0; i < n; i++) {
        PendingItem &p = q->packets[i];
        if (p.due > now)
            continue;
        p.due = now + reliable_resend_seconds;
        due.push_back(&p);
    }
    return due;
}

bool receive_reliable(IncomingReliable *in, uint32_t sequence, const ReliableItem &item,
                      std::vector<ReliableItem> *ready)
{
    uint32_t ahead = sequence - in->expected; // wraps for resends
    // With 5 expected, a resent 3 gives 0xFFFFFFFE, which is -2 when signed. True lets the caller
    // acknowledge it again.
    if (static_cast<int32_t>(ahead) < 0)
        return true; // a resend of something handed on already
    if (ahead >= reliable_window)
        return false; // too far ahead to believe
    auto &early = in->early;
    if (ahead > 0) {
        auto at = std::lower_bound(early.begin(), early.end(), sequence,
                                   [](const auto &e, uint32_t s) { return e.first < s; });
        if (at != early.end() && at->first == sequence)
            return true;
        if (static_cast<int>(early.size()) >= max_early_reliable)
            return false; // no room: the sender must send it again
        early.insert(at, {sequence, item});
        return true;
    }
    ready->push_back(item);
    in->expected++;
    // With 5 expected and 6 and 7 held, the arrival of 5 hands on all three and leaves 8 expected.
    while (!early.empty() && early.front().first == in->expected) {
        ready->push_back(early.front().second);
        early.erase(early.begin());
        in->expected++;
    }
    // Anything left below the expected number was delivered some other way.
    while (!early.empty() && early.front().first - in->expected >= reliable_window)
        early.erase(early.begin());
    return true;
}
