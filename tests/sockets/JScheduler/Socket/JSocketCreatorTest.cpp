/*
 * Checks what the TCP and UDP socket creators hand out: the socket kind, the options set on it and
 * the I/O monitor it gets from a monitor source. JournalMonitorSource keeps every monitor it
 * creates, so a test can match the monitors to sockets and read their journals. A loopback
 * listener gives a created stream socket a real peer to connect to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Interface/JUdpSocketCreator.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/sockets/JScheduler/Socket/SocketTestSupport.h"

namespace sockets::jinet {
namespace {

using jscheduler::JSocket;
using jscheduler::sockettest::JournalMonitor;
namespace net = platform::net;

// Hands out a new journal monitor per socket and keeps them for the test.
class JournalMonitorSource final : public IJInetIoMonitorSource
{
public:
    int32 getServiceId() const override { return 301; }
    void createIoMonitor(std::shared_ptr<jscheduler::ISocketIoMonitor>& monitor) override
    {
        // Keeps each monitor in creation order, so index 0 belongs to the first socket created.
        monitors.push_back(std::make_shared<JournalMonitor>());
        monitor = monitors.back();
    }

    std::vector<std::shared_ptr<JournalMonitor>> monitors;
};

struct CreatedOptions
{
    int32 noDelay;
    int32 keepAlive;
    int32 reuseAddress;
    int32 ioTimeout;
};

// Reads the four options that the creator tests compare.
CreatedOptions optionsOf(JSocket& socket)
{
    return {socket.getOption(JSocket::eOptionNoDelay), socket.getOption(JSocket::eOptionKeepAlive),
            socket.getOption(JSocket::eOptionReuseAddress), socket.getOption(JSocket::eOptionIoTimeout)};
}

TEST(JSocketCreatorTest, StreamSocketsGetTheirOptions)
{
    const struct
    {
        bool reuse;
        int32 expectedReuse;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& entry : cases) {
        JTcpSocketCreator creator(entry.reuse, nullptr);
        std::shared_ptr<JSocket> socket = creator.createSocket(net::kAfInet);
        ASSERT_TRUE(socket);
        EXPECT_TRUE(socket->isStream());
        const CreatedOptions options = optionsOf(*socket);
        EXPECT_EQ(1, options.noDelay);
        EXPECT_EQ(1, options.keepAlive);
        EXPECT_EQ(entry.expectedReuse, options.reuseAddress);
        // The I/O time-out reads -1, and with no monitor source the socket gets no monitor.
        EXPECT_EQ(-1, options.ioTimeout);
        EXPECT_FALSE(socket->getIoMonitor());
    }
}

TEST(JSocketCreatorTest, DatagramSocketsGetNoOptions)
{
    JUdpSocketCreator creator(nullptr);
    std::shared_ptr<JSocket> socket = creator.createSocket(net::kAfInet);
    ASSERT_TRUE(socket);
    EXPECT_FALSE(socket->isStream());
    // A datagram socket reads 0 for reuse and keep-alive and -1 for the I/O time-out.
    EXPECT_EQ(0, socket->getOption(JSocket::eOptionReuseAddress));
    EXPECT_EQ(0, socket->getOption(JSocket::eOptionKeepAlive));
    EXPECT_EQ(-1, socket->getOption(JSocket::eOptionIoTimeout));
}

TEST(JSocketCreatorTest, EverySocketGetsItsOwnMonitorFromTheSource)
{
    auto source = std::make_shared<JournalMonitorSource>();
    JTcpSocketCreator creator(false, source);
    std::shared_ptr<JSocket> first = creator.createSocket(net::kAfInet);
    std::shared_ptr<JSocket> second = creator.createSocket(net::kAfInet);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(2u, source->monitors.size());
    EXPECT_EQ(source->monitors[0], first->getIoMonitor());
    EXPECT_EQ(source->monitors[1], second->getIoMonitor());
    // Opening the first socket left exactly one entry in its monitor's journal.
    EXPECT_EQ(std::vector<std::string>{"opened"}, source->monitors[0]->journal);

    // A created socket never waits: with nothing there a read times out at once.
    jscheduler::sockettest::nettest::BoundSocket listener =
        jscheduler::sockettest::nettest::bindLoopback(net::kAfInet, net::kSockStream);
    // The listener is never accepted; the connect is given kPatienceMs to finish.
    ASSERT_EQ(QvError::eNoError,
              first->connect(jscheduler::JSocketAddress(listener.address), jscheduler::sockettest::kPatienceMs).getCode());
    uint8 buffer[8];
    uint32 count = 0;
    // Nothing was sent, so the read comes back with eTimeout and no bytes.
    EXPECT_EQ(QvError::eTimeout, first->read(buffer, sizeof buffer, count).getCode());
    EXPECT_EQ(0u, count);
}

TEST(JSocketCreatorTest, AnUnknownFamilyGivesNoSocket)
{
    JTcpSocketCreator creator(false, nullptr);
    // Family 7 is not one the creator handles, so it returns a null socket.
    EXPECT_FALSE(creator.createSocket(7));
}

} // namespace
} // namespace sockets::jinet
