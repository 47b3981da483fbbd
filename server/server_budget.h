// Fairness between peers: what one client may send the server in a while,
// and how much the server says about one peer in its log. Every kind of item
// a rider sends has a token bucket sized well above what the game and the
// bot send, so an honest rider never meets it; a client over it loses its
// own items, never another rider's, and one that keeps at it is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/transport.h"

enum BudgetKind {
    budget_chat = 0,  // text items (chat lines), each fanned out to every rider
    budget_command,   // text commands and rider info changes
    budget_erosion,   // rut packets, fanned out to every rider of the race
    budget_file_part, // "sendpart" lines of a file being sent
    budget_hello,     // hellos repeated from an address that has a slot
    budget_kinds,
};

struct BudgetRule {
    double per_second; // tokens added each second
    double burst;      // tokens held at most (and at the start)
    const char *what;  // for the log and the sender's message
};
const BudgetRule &budget_rule(int kind);

struct TokenBucket {
    double tokens;
    double updated; // server seconds
    bool started;
};

// One client's budgets and the record of its items dropped over them.
struct ClientBudget {
    TokenBucket buckets[budget_kinds];
    double abuse;         // items dropped over budget, less one a second
    double abuse_updated; // server seconds
    double told_at;       // when the sender was last told that items were dropped; 0: never
};

enum BudgetVerdict {
    budget_pass = 0, // within budget: handle it
    budget_drop,     // over budget: drop the item
    budget_expel,    // over budget for long enough: drop the sender
};

// Takes one token of `kind` at `now`.
BudgetVerdict charge_budget(ClientBudget *b, int kind, double now);
// True (and the time noted) when the sender should hear about its dropped
// items now: once in a while, not once per item.
bool time_to_tell(ClientBudget *b, double now);

// ---- Log lines about one peer ----

// Lines of one kind about one peer (the format string and the peer's host)
// in a window; past the first few, lines are counted, and the count goes out
// as "... and N more like it" once the window is over.
struct PeerLogEntry {
    uint32_t host; // the peer's IPv4 address, network order
    const char *format;
    double window_start;
    int lines;      // logged in this window
    int suppressed; // left out in this window
    std::string last;
};

struct PeerLog {
    std::vector<PeerLogEntry> entries; // bounded: the stalest entry makes room
};

// A log line about the peer at `peer`, rate-limited as above.
void peer_log(const NetAddress &peer, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Closes the windows that are over: "<last line> ... and N more like it"
// for each that left lines out. Called once a second.
void flush_peer_log(double now);
