// Loopback sockets, address texts, error names and the fake link.
#include <cerrno>
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include "net/transport.h"

namespace
{
// Two sockets on the loopback, closed by the destructor even when an ASSERT leaves the test early.
// Port 0 lets the system choose a free port, which getsockname then reads back for the client's
// target, so tests running side by side do not collide.
struct Pair {
    int server = open_bound_socket(0);
    int client = open_socket();
    NetAddress to{};
    Pair()
    {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(server, reinterpret_cast<sockaddr *>(&a), &n);
        resolve_address("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 1, &to);
    }
    ~Pair()
    {
        close_socket(server);
        close_socket(client);
    }
    // n may be at most max_datagram + 10, the size of the array; the first byte is 7 and the rest
    // are zero.
    void send(int n)
    {
        uint8_t b[max_datagram + 10] = {7};
        send_datagram(client, b, n, to);
    }
};
} // namespace

TEST(Transport, AddressTextsWithAndWithoutAPort)
{
    struct Case {
        const char *text;
        bool ok;
        int port;
    } cases[] = {{"127.0.0.1", true, 19800},      {"127.0.0.1:19801", true, 19801}, {"localhost:19802", true, 19802},
                 {"127.0.0.1:abc", false, 0},     {"", false, 0},                    {"127.0.0.1:70000", false, 0}};
    for (const Case &c : cases) {
        NetAddress a{};
        EXPECT_EQ(resolve_address(c.text, default_port, &a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ntohs(a.in.sin_port), c.port) << c.text;
        }
    }
}

TEST(Transport, ErrorNamesLeaveWouldBlockAndInterruptedEmpty)
{
    EXPECT_EQ(errno_name(EAGAIN), "");
    EXPECT_EQ(errno_name(EINTR), "");
    EXPECT_EQ(errno_name(ECONNREFUSED), "ECONNREFUSED");
    EXPECT_EQ(errno_name(99999), "99999");
}

TEST(Transport, DatagramsArriveWithTheirSenderAndOversizedOnesAreDropped)
{
    Pair p;
    ASSERT_GE(p.server, 0);
    ASSERT_GE(p.client, 0);
    // One byte more than the largest datagram: a UDP read cuts off what does not fit, so without
    // the spare byte an oversized datagram would look like a full one.
    uint8_t buffer[max_datagram + 1];
    EXPECT_EQ(receive_datagram(p.server, buffer, nullptr), -1); // nothing waiting, no blocking
    EXPECT_STREQ(net_error_name(), "");
    p.send(max_datagram + 5);
    p.send(13);
    NetAddress from{};
    FakeLink none;
    // The oversized datagram was sent first, yet this one call returns the 13 bytes behind it: a
    // dropped datagram does not end the read.
    EXPECT_EQ(receive_message(&none, p.server, 0, buffer, &from), 13);
    EXPECT_EQ(from.in.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(receive_message(&none, p.server, 0, buffer, &from), -1);
}

TEST(Transport, FakeLossOfAHundredPercentLetsNothingThrough)
{
    Pair p;
    FakeLink link;
    link.loss = 100;
    for (int i = 0; i < 50; i++)
        p.send(13);
    uint8_t buffer[max_datagram + 1];
    // Time is only a number passed in, so two seconds go by without waiting and show that the
    // datagrams are lost, not late.
    for (double now = 0; now < 2; now += 0.1)
        EXPECT_EQ(receive_message(&link, p.server, now, buffer, nullptr), -1);
    free_fake_link(&link);
}

TEST(Transport, FakeLagHoldsEachDatagramForItsTime)
{
    Pair p;
    FakeLink link;
    link.lag = 0.25;
    p.send(13);
    uint8_t buffer[max_datagram + 1];
    // This first call takes the datagram in at 10.0, and the lag counts from there. It is due at
    // exactly 10.25; both numbers are exact in binary, so the equal case does not hang on
    // rounding.
    EXPECT_EQ(receive_message(&link, p.server, 10.0, buffer, nullptr), -1);
    EXPECT_EQ(receive_message(&link, p.server, 10.2, buffer, nullptr), -1);
    EXPECT_EQ(receive_message(&link, p.server, 10.25, buffer, nullptr), 13);
    EXPECT_EQ(receive_message(&link, p.server, 11, buffer, nullptr), -1);
    free_fake_link(&link);
}
