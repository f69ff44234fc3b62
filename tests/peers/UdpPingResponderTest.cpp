/*
 * Checks the UDP ping responder from the client side through a UDP socket connected to it. Each
 * test starts a responder holding kValue, sends datagrams made with udpPing or altered copies of
 * them, and compares what comes back with udpPong. The responder's own records, namely datagrams()
 * with their isPing and answered flags and pingArrivals(), show how it classified and handled each
 * arrival. The cases cover the four reply modes, repeated pings, datagrams that are not the ping,
 * IPv6 and a lifetime after which the responder stops answering. Every wait is bounded by
 * kRawClientWait.
 */
#include "tests/support/UdpPingResponder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/peers/RawClient.h"
#include "tests/support/LoopbackEndpoint.h"

namespace qvtest {
namespace {

using namespace std::chrono_literals;

// The value that both udpPing and udpPong are built from; one test flips a bit of a copy to get a
// ping that does not match.
const UdpPingValue kValue = {0x51, 0x56, 0x00, 0x01, 0xfe, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

// A connected UDP socket, as the client's UDP ping uses one.
class UdpClient {
public:
    UdpClient(const std::string& address, std::uint16_t port)
    {
        const LoopbackEndpoint endpoint(address, port);
        _descriptor = socket(endpoint.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Connecting fixes the peer, so send needs no address and recv takes datagrams from the
        // responder only.
        if (_descriptor < 0 || connect(_descriptor, endpoint.get(), endpoint.length) != 0) {
            throw std::runtime_error("cannot connect the UDP client");
        }
    }
    ~UdpClient() { close(_descriptor); }

    void send(const std::string& datagram) { ::send(_descriptor, datagram.data(), datagram.size(), 0); }

    // The next datagram, waiting at most timeout; nothing when none came.
    std::optional<std::string> receive(std::chrono::milliseconds timeout)
    {
        pollfd watched{_descriptor, POLLIN, 0};
        // A timeout (0) and a poll error (-1) both give no datagram.
        if (poll(&watched, 1, static_cast<int>(timeout.count())) != 1) {
            return std::nullopt;
        }
        // A datagram longer than the buffer is cut to 256 bytes by recv.
        char buffer[256];
        const ssize_t received = recv(_descriptor, buffer, sizeof buffer, 0);
        return received < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, received));
    }

    std::size_t bytesWaiting()
    {
        char byte;
        // MSG_PEEK leaves the datagram queued and MSG_DONTWAIT returns -1 when none is there. With
        // a one-byte buffer the result is 1 for any non-empty queued datagram and 0 otherwise.
        const ssize_t waiting = recv(_descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return waiting < 0 ? 0 : static_cast<std::size_t>(waiting);
    }

private:
    int _descriptor = -1;
};

TEST(UdpPingResponderTest, ReplyModes)
{
    struct Case {
        UdpPingReply reply;
        std::optional<std::string> answer;
    };
    const std::string pong = udpPong(kValue);
    // The pong is 16 bytes and starts with "PONG"; the mode checks below rely on both.
    ASSERT_EQ(pong.size(), 16u);
    ASSERT_EQ(pong.substr(0, 4), "PONG");
    // eWrongTail has no expected answer because its reply is checked by shape. eShortAnswer
    // expects the first 8 bytes of the pong.
    const Case cases[] = {
        {UdpPingReply::eEcho, pong},
        {UdpPingReply::eWrongTail, std::nullopt},  // checked below
        {UdpPingReply::eShortAnswer, pong.substr(0, 8)},
        {UdpPingReply::eSilent, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        UdpPingResponderOptions options;
        options.reply = c.reply;
        UdpPingResponder responder(kValue, options);
        UdpClient client(responder.address(), responder.port());
        client.send(udpPing(kValue));
        // A silent responder sends nothing to wait for, so its own record confirms the ping
        // arrived; the client's queue is then checked right away.
        if (c.reply == UdpPingReply::eSilent) {
            ASSERT_TRUE(responder.waitForDatagrams(1, kRawClientWait));
            EXPECT_FALSE(responder.datagrams()[0].answered);
            EXPECT_EQ(client.bytesWaiting(), 0u);
            continue;
        }
        const std::optional<std::string> answer = client.receive(kRawClientWait);
        ASSERT_TRUE(answer);
        if (c.reply == UdpPingReply::eWrongTail) {
            EXPECT_EQ(answer->size(), 16u);
            EXPECT_EQ(answer->substr(0, 4), "PONG");
            // Only the bytes after "PONG" must differ.
            EXPECT_NE(answer->substr(4), pong.substr(4));
        } else {
            EXPECT_EQ(*answer, *c.answer);
        }
        // The ping is still recognized as one whichever reply mode is set.
        EXPECT_TRUE(responder.datagrams()[0].isPing);
    }
}

TEST(UdpPingResponderTest, AnswersEveryPingAndRecordsEachArrivalInOrder)
{
    UdpPingResponder responder(kValue);
    UdpClient client(responder.address(), responder.port());
    // Each ping is answered before the next one is sent, so the three arrivals are recorded one
    // after another.
    for (int i = 0; i < 3; ++i) {
        client.send(udpPing(kValue));
        EXPECT_EQ(client.receive(kRawClientWait), udpPong(kValue));
    }
    const auto arrivals = responder.pingArrivals();
    ASSERT_EQ(arrivals.size(), 3u);
    // The arrival times must not decrease.
    EXPECT_LE(arrivals[0], arrivals[1]);
    EXPECT_LE(arrivals[1], arrivals[2]);
}

TEST(UdpPingResponderTest, LeavesDatagramsThatAreNotThePingUnanswered)
{
    UdpPingValue otherValue = kValue;
    // Flipping the low bit of the last byte makes a ping for a different value.
    otherValue[11] ^= 1;
    const std::string ping = udpPing(kValue);
    UdpPingResponder responder(kValue);
    UdpClient client(responder.address(), responder.port());
    // Four near misses: a ping for the other value, the ping one byte short, the ping with one
    // byte added, and a pong.
    for (const std::string& datagram : {udpPing(otherValue), ping.substr(0, 15), ping + "x", udpPong(kValue)}) {
        client.send(datagram);
    }
    // Waiting for all four records keeps the checks from running before the last one arrives.
    ASSERT_TRUE(responder.waitForDatagrams(4, kRawClientWait));
    for (const UdpDatagramRecord& record : responder.datagrams()) {
        EXPECT_FALSE(record.isPing);
        EXPECT_FALSE(record.answered);
    }
    EXPECT_TRUE(responder.pingArrivals().empty());
    // The ping after them is still answered, and it is the first answer.
    client.send(ping);
    // receive returns the first queued datagram, so getting the pong here shows that none of the
    // four earlier datagrams drew a reply.
    EXPECT_EQ(client.receive(kRawClientWait), udpPong(kValue));
}

TEST(UdpPingResponderTest, ServesIpv6)
{
    UdpPingResponderOptions options;
    options.address = "::1";
    UdpPingResponder responder(kValue, options);
    // The client connects to the IPv6 loopback as well, so the exchange runs over IPv6 only.
    UdpClient client("::1", responder.port());
    client.send(udpPing(kValue));
    EXPECT_EQ(client.receive(kRawClientWait), udpPong(kValue));
}

TEST(UdpPingResponderTest, FallsSilentAfterItsLifetime)
{
    UdpPingResponderOptions options;
    // The first ping is sent right after start, inside the 200 ms lifetime, and must be answered.
    options.lifetime = 200ms;
    UdpPingResponder responder(kValue, options);
    UdpClient client(responder.address(), responder.port());
    client.send(udpPing(kValue));
    EXPECT_EQ(client.receive(kRawClientWait), udpPong(kValue));
    // Pings until one goes unanswered; bounded far beyond the lifetime.
    const auto giveUp = std::chrono::steady_clock::now() + kRawClientWait;
    bool silent = false;
    while (!silent && std::chrono::steady_clock::now() < giveUp) {
        client.send(udpPing(kValue));
        // Each unanswered round waits 100 ms, and the loop gives up after kRawClientWait (20 s).
        silent = !client.receive(100ms);
    }
    EXPECT_TRUE(silent);
}

}  // namespace
}  // namespace qvtest
