// One non-blocking IPv4 UDP socket per connection, polled once per tick.
// Name lookup is the only call that may block. Every failing call leaves the
// name of its error ("ECONNREFUSED", ...) for the caller's message; a call
// that would block or was interrupted leaves none.
//
// The fake link delays and drops received datagrams (--fake-lag,
// --fake-loss) to try the protocol on a poor connection.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <random>
#include <string>

#include "net/protocol.h"

struct NetAddress {
    sockaddr_in in;
};

bool same_address(const NetAddress &a, const NetAddress &b);
// "a.b.c.d:port"
std::string address_text(const NetAddress &a);

// "host", "host:port"; a port that does not read as a number leaves the
// whole text as the host and the default port.
bool resolve_address(const std::string &text, int default_port, NetAddress *out);
// An unbound socket for a client; -1 on failure.
int open_socket();
// A socket bound to the port on every address, for a server; -1 on failure.
int open_bound_socket(int port);
// Bytes sent or -1.
int send_datagram(int socket, const uint8_t *bytes, int length, const NetAddress &to);
// Length or -1 when nothing is waiting or on an error. Datagrams longer than
// max_datagram are read and dropped (-2), so one oversized datagram never
// passes as a truncated message.
int receive_datagram(int socket, uint8_t *buffer, NetAddress *from);
void close_socket(int socket);
// The last error's name, or "" when the last call succeeded, would block or
// was interrupted.
const char *net_error_name();
// The name of an errno value; "" for would-block and interrupted, the
// decimal number for one without a name.
std::string errno_name(int code);

inline constexpr int fake_queue_size = 1024;

struct FakeDatagram {
    uint8_t bytes[max_datagram + 1];
    int length;
    NetAddress from;
    double arrival;
};

struct FakeLink {
    double lag = 0; // seconds, 0..1
    int loss = 0;   // percent, 0..100
    FakeDatagram *queue = nullptr; // fake_queue_size entries, allocated on first use
    int head = 0; // ring of received datagrams, oldest at head
    int count = 0;
    std::mt19937 random{1};
};

bool fake_link_active(const FakeLink &link);
// Reads everything waiting into the delay queue, dropping some, then hands
// on the oldest datagram once it has waited the lag; -1 when none is due.
int receive_through_fake_link(FakeLink *link, int socket, double now, uint8_t *buffer, NetAddress *from);
void free_fake_link(FakeLink *link);
// Through the fake link when it is active, else straight from the socket.
int receive_message(FakeLink *link, int socket, double now, uint8_t *buffer, NetAddress *from);
