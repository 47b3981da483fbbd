// POSIX datagram sockets behind the transport.
#include "net/transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Opens non-blocking UDP sockets, looks up addresses and moves datagrams, with an optional delay
// queue between socket and reader. receive_message is the front door for reading: it takes the
// fake link when that is active and otherwise loops on receive_datagram. Lookup, opening, sending
// and receiving clear this string before they start, so it speaks of the latest of those calls. It
// is shared by all sockets and has no lock, so those calls belong on one thread.
std::string last_error;

void note_error(int code)
{
    last_error = errno_name(code);
}
} // namespace

std::string errno_name(int code)
{
    if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)
        return "";
    // A glibc extension that returns null for a code it does not know.
    const char *name = strerrorname_np(code);
    if (name)
        return name;
    char text[16];
    snprintf(text, sizeof text, "%d", code);
    return text;
}

// The pointer is good only until the next call that changes last_error; copy the text to keep it.
const char *net_error_name()
{
    return last_error.c_str();
}

bool same_address(const NetAddress &a, const NetAddress &b)
{
    // Both sides are in network byte order, so they compare without conversion.
    return a.in.sin_addr.s_addr == b.in.sin_addr.s_addr && a.in.sin_port == b.in.sin_port;
}

std::string address_text(const NetAddress &a)
{
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.in.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.in.sin_port));
}

bool resolve_address(const std::string &text, int default_port, NetAddress *out)
{
    last_error.clear();
    std::string host = text;
    int port = default_port;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        int p;
        if (sscanf(text.c_str() + colon + 1, "%d", &p) == 1) {
            port = p;
            host = text.substr(0, colon);
        }
    }
    // Checked before the cast to 16 bits below, where 70000 would quietly become 4464.
    if (host.empty() || port <= 0 || port > 65535)
        return false;
    addrinfo hints{};
    // Asking for IPv4 only is what makes it right to copy the result as a sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    int r = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (r != 0 || !found) {
        last_error = gai_strerror(r);
        return false;
    }
    *out = {};
    memcpy(&out->in, found->ai_addr, sizeof out->in);
    out->in.sin_family = AF_INET;
    out->in.sin_port = htons(static_cast<uint16_t>(port));
    freeaddrinfo(found);
    return true;
}

int open_socket()
{
    last_error.clear();
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        note_error(errno);
        return -1;
    }
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        // The error is noted before close, which may change errno.
        note_error(errno);
        close(s);
        return -1;
    }
    return s;
}

int open_bound_socket(int port)
{
    int s = open_socket();
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) {
        note_error(errno);
        close(s);
        return -1;
    }
    return s;
}

int send_datagram(int socket, const uint8_t *bytes, int length, const NetAddress &to)
{
    last_error.clear();
    ssize_t n = sendto(socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr *>(&to.in), sizeof to.in);
    if (n < 0) {
        note_error(errno);
        return -1;
    }
    return static_cast<int>(n);
}

// The buffer needs max_datagram + 1 bytes, since that much is offered to recvfrom.
int receive_datagram(int socket, uint8_t *buffer, NetAddress *from)
{
    last_error.clear();
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // MSG_TRUNC returns the real length, so an oversized datagram is seen as such.
    ssize_t n = recvfrom(socket, buffer, max_datagram + 1, MSG_TRUNC, reinterpret_cast<sockaddr *>(&a), &size);
    if (n < 0) {
        note_error(errno);
        return -1;
    }
    if (from) {
        *from = {};
        from->in = a;
    }
    // For a datagram of 1500 bytes n is 1500 though only 1024 were stored, so it must be refused
    // before n is used as a length.
    if (n > max_datagram || size != sizeof a || a.sin_family != AF_INET)
        return -2;
    return static_cast<int>(n);
}

void close_socket(int socket)
{
    if (socket >= 0)
        close(socket);
}

bool fake_link_active(const FakeLink &link)
{
    return link.lag > 0 || link.loss > 0;
}

int receive_through_fake_link(FakeLink *link, int socket, double now, uint8_t *buffer, NetAddress *from)
{
    if (!link->queue) {
        link->queue = static_cast<FakeDatagram *>(calloc(fake_queue_size, sizeof(FakeDatagram)));
        if (!link->queue)
            return -1;
    }
    // When the ring is full, the rest stays in the system's socket buffer until a later call.
    while (link->count < fake_queue_size) {
        // The first free slot is filled in place. It counts as taken only when count rises, so the
        // slot of a dropped datagram is used again.
        FakeDatagram &d = link->queue[(link->head + link->count) % fake_queue_size];
        int n = receive_datagram(socket, d.bytes, &d.from);
        if (n == -1)
            break;
        if (n < 0)
            continue; // oversized: dropped here as everywhere
        // A loss of 50 drops values below 16350 of 32768, just under half.
        if (static_cast<int>(link->random() % 32768) < link->loss * 327)
            continue;
        d.length = n;
        d.arrival = now;
        link->count++;
    }
    // Arrivals are queued in time order, so when the head is not due nothing behind it is. With a
    // lag of 0.25, a datagram read at 10.0 is handed on by the first call from 10.25 on.
    if (link->count == 0 || !(link->queue[link->head].arrival + link->lag <= now))
        return -1;
    FakeDatagram &d = link->queue[link->head];
    int n = d.length;
    memcpy(buffer, d.bytes, static_cast<size_t>(n));
    if (from)
        *from = d.from;
    link->head = (link->head + 1) % fake_queue_size;
    link->count--;
    return n;
}

// Leaves the link ready for use: the next receive through it allocates a new queue.
void free_fake_link(FakeLink *link)
{
    free(link->queue);
    link->queue = nullptr;
    link->count = 0;
    link->head = 0;
}

int receive_message(FakeLink *link, int socket, double now, uint8_t *buffer, NetAddress *from)
{
    if (link && fake_link_active(*link))
        return receive_through_fake_link(link, socket, now, buffer, from);
    // Skipping oversized datagrams here lets a good one behind them be read in the same call, and
    // leaves -1 as the only negative result.
    for (;;) {
        int n = receive_datagram(socket, buffer, from);
        if (n != -2)
            return n;
    }
}
