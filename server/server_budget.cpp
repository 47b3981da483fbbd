// Token buckets per client and the per-peer log limit.
#include "server/server_budget.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "server/server.h"

namespace
{
// Each rule is far above what an honest client sends: a player types a chat
// line every few seconds at most; the console's commands come one at a
// time; the game sends a file part every quarter second and re-sends its
// hello once a second until welcomed. Ruts: an expert robot at the highest
// erode setting sent 152 packets in a 141 s race; the burst alone holds
// two minutes of that.
const BudgetRule rules[budget_kinds] = {
    {2, 10, "chat lines"}, {4, 16, "commands"}, {40, 160, "rut packets"}, {16, 64, "file parts"}, {2, 5, "hellos"},
};

// Dropped items a client may run up (less one a second) before it is
// dropped itself: a burst past the budget is forgiven, a flood is not.
constexpr double expel_after_drops = 200;
constexpr double tell_every_seconds = 10;

// Lines of one kind about one peer in a window before they are only counted.
constexpr int peer_log_lines = 5;
constexpr double peer_log_window = 10;
constexpr size_t peer_log_entries = 256;
} // namespace

const BudgetRule &budget_rule(int kind)
{
    return rules[kind];
}

BudgetVerdict charge_budget(ClientBudget *b, int kind, double now)
{
    const BudgetRule &rule = rules[kind];
    TokenBucket &t = b->buckets[kind];
    if (!t.started) {
        t = {rule.burst, now, true};
        b->abuse_updated = now;
    }
    t.tokens = std::min(rule.burst, t.tokens + (now - t.updated) * rule.per_second);
    t.updated = now;
    if (t.tokens >= 1) {
        t.tokens -= 1;
        return budget_pass;
    }
    b->abuse = std::max(0.0, b->abuse - (now - b->abuse_updated)) + 1;
    b->abuse_updated = now;
    return b->abuse > expel_after_drops ? budget_expel : budget_drop;
}

bool time_to_tell(ClientBudget *b, double now)
{
    if (b->told_at > 0 && now - b->told_at < tell_every_seconds)
        return false;
    b->told_at = now;
    return true;
}

void peer_log(const NetAddress &peer, const char *format, ...)
{
    if (server.quiet)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::vector<PeerLogEntry> &entries = server.peer_log.entries;
    uint32_t host = peer.in.sin_addr.s_addr;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const PeerLogEntry &e) { return e.host == host && e.format == format; });
    if (it == entries.end()) {
        if (entries.size() >= peer_log_entries) {
            // The stalest entry makes room; what it left out is said now.
            auto stalest = std::min_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return a.window_start < b.window_start;
            });
            if (stalest->suppressed > 0)
                server_log("%s ... and %d more like it", stalest->last.c_str(), stalest->suppressed);
            entries.erase(stalest);
        }
        entries.push_back({host, format, server.clock, 0, 0, ""});
        it = entries.end() - 1;
    }
    if (server.clock - it->window_start >= peer_log_window) {
        if (it->suppressed > 0)
            server_log("%s ... and %d more like it", it->last.c_str(), it->suppressed);
        *it = {host, format, server.clock, 0, 0, ""};
    }
    it->last = text;
    if (it->lines < peer_log_lines) {
        it->lines++;
        server_log("%s", text);
    } else {
        it->suppressed++;
    }
}

void flush_peer_log(double now)
{
    std::vector<PeerLogEntry> &entries = server.peer_log.entries;
    for (auto it = entries.begin(); it != entries.end();) {
        if (now - it->window_start < peer_log_window) {
            ++it;
            continue;
        }
        if (it->suppressed > 0)
            server_log("%s ... and %d more like it", it->last.c_str(), it->suppressed);
        it = entries.erase(it);
    }
}
