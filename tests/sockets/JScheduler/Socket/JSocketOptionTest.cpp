/*
 * Checks that each option number given to JSocket::setOption reaches its socket option and that
 * getOption reads back what the system holds. A table of cases covers ordinary on/off and timed
 * options, linger values that are turned into "off", and numbers that name no option. Further
 * tests compare reads with the values the platform layer reports, check a socket that was never
 * opened, and check that the pending socket error comes back as a WinSock code.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/net/SocketOptions.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/sockets/JScheduler/Socket/SocketTestSupport.h"

namespace sockets::jscheduler {
namespace {

using namespace sockettest;
namespace net = platform::net;

// One case: the option number, the value passed to setOption, and the value getOption is expected
// to answer afterwards.
struct OptionCase
{
    int32 option;
    int32 written;
    int32 readBack;
};

TEST(JSocketOptionTest, EachNumberReachesItsOption)
{
    // A negative linger other than -1 reads back as -1, like a socket that does not linger (so -7
    // gives -1). eOptionNone always reads -1, eOptionError reads 0 on a socket with no pending
    // error, and the numbers 0, 10 and -2 read 0 whatever was written.
    const OptionCase cases[] = {
        {JSocket::eOptionNoDelay, 1, 1},       {JSocket::eOptionNoDelay, 0, 0},
        {JSocket::eOptionReuseAddress, 1, 1},  {JSocket::eOptionKeepAlive, 1, 1},
        {JSocket::eOptionKeepAlive, 0, 0},     {JSocket::eOptionBroadcast, 1, 1},
        {JSocket::eOptionIoTimeout, 250, 250}, {JSocket::eOptionIoTimeout, -1, -1},
        {JSocket::eOptionLinger, 5, 5},        {JSocket::eOptionLinger, 0, 0},
        {JSocket::eOptionLinger, -1, -1},      {JSocket::eOptionLinger, -7, -1},
        {JSocket::eOptionNone, 3, -1},         {JSocket::eOptionError, 3, 0},
        {0, 3, 0},                             {10, 3, 0},
        {-2, 3, 0},
    };
    for (const OptionCase& entry : cases) {
        // A fresh socket for each case, so that a value set by an earlier case cannot show up in a
        // later one.
        auto socket = openSocket();
        socket->setOption(entry.option, entry.written);
        EXPECT_EQ(entry.readBack, socket->getOption(entry.option))
            << "option " << entry.option << " written " << entry.written;
    }
}

TEST(JSocketOptionTest, ReadsGiveWhatTheSystemHolds)
{
    auto socket = openSocket();
    // A fresh socket does not linger.
    EXPECT_EQ(-1, socket->getOption(JSocket::eOptionLinger));
    EXPECT_EQ(0, socket->getOption(JSocket::eOptionError));

    socket->setOption(JSocket::eOptionSendBuffer, 8192);
    int system = 0;
    // The send buffer is read straight from the handle, so getOption is checked against the system
    // and not against the value that was written.
    ASSERT_EQ(0, net::getSocketOption(socket->getSocketHandle(), net::SocketOption::SendBuffer, system));
    EXPECT_EQ(system, socket->getOption(JSocket::eOptionSendBuffer));
    // The system may round the buffer size up, so only a lower bound holds.
    EXPECT_GE(system, 8192);

    // A linger of 9 must reach the system as lingering switched on with 9 seconds.
    socket->setOption(JSocket::eOptionLinger, 9);
    net::Linger linger;
    ASSERT_EQ(0, net::getSocketLinger(socket->getSocketHandle(), linger));
    EXPECT_TRUE(linger.on);
    EXPECT_EQ(9, linger.seconds);
}

TEST(JSocketOptionTest, ASocketWithoutHandleReadsZero)
{
    // A default-constructed socket has no handle: ordinary options read 0, linger and I/O time-out
    // read -1, and a setOption is dropped.
    JSocket socket;
    EXPECT_EQ(0, socket.getOption(JSocket::eOptionNoDelay));
    EXPECT_EQ(-1, socket.getOption(JSocket::eOptionLinger));
    EXPECT_EQ(-1, socket.getOption(JSocket::eOptionIoTimeout));
    socket.setOption(JSocket::eOptionKeepAlive, 1);
    EXPECT_EQ(0, socket.getOption(JSocket::eOptionKeepAlive));
}

TEST(JSocketOptionTest, ThePendingErrorIsAWinSockCode)
{
    // A refused connect leaves its reason for SO_ERROR. The port is bound without
    // a listener and stays taken, so that no other test's listener can get it.
    const nettest::BoundSocket closedPort = nettest::bindLoopback(net::kAfInet, net::kSockStream, false);
    // A raw non-blocking handle is used so that the refused connect can be watched before a
    // JSocket owns it. An immediate answer leaves no pending error to read, so the test is
    // skipped.
    net::SocketHandle handle = net::createSocket(net::kAfInet, net::kSockStream);
    if (net::connectSocket(handle.get(), closedPort.address) == 0 ||
        net::wsaGetLastError() != net::kWsaEWouldBlock) {
        GTEST_SKIP() << "the refusal came at once";
    }
    // Waits until the handle reports an event, so the refusal has arrived before SO_ERROR is read.
    ASSERT_TRUE(nettest::waitFor(handle.get(), false, true, true).count > 0);

    // The subclass only exists to reach the protected _setHandle and hand the raw handle to a
    // JSocket.
    class AdoptedSocket final : public JSocket
    {
    public:
        explicit AdoptedSocket(net::Socket handle) { _setHandle(handle); }
    };
    // release() gives up the SocketHandle's ownership, so the handle is closed only by the
    // JSocket.
    AdoptedSocket socket(handle.release());
    EXPECT_EQ(net::kWsaEConnRefused, socket.getOption(JSocket::eOptionError));
}

} // namespace
} // namespace sockets::jscheduler
