#include <gtest/gtest.h>

#include <string>

#include "comm/io/socket/ConnectionDescriptor.h"
#include "comm/io/socket/SocketAssembly.h"
#include "comm/stack/StackEvents.h"
#include "comm/thread/service/IoStackAccess.h"
#include "platform/net/SocketCalls.h"
#include "sockets/JInet/Connect/IFailOverSocketProvider.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/comm/io/jinet/GatewaySession.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace comm::io::jinet {
namespace {

using test::connectionKeyOf;
using test::foundUnder;
using socket::ConnectionDescriptor;
using sockets::jscheduler::test::ipv4Of;

// A UDP peer on a numeric address of this test's own loopback block.
struct UdpPeer
{
    // Port 0 lets the system pick a port; getSockName then writes the bound port back into
    // address.
    explicit UdpPeer(uint8 lastByte)
        : handle(platform::net::createSocket(platform::net::kAfInet, platform::net::kSockDgram)),
          address(platform::net::SocketAddress::fromIpv4(ipv4Of(127, 0, 55, lastByte), 0))
    {
        EXPECT_EQ(platform::net::bindSocket(handle.get(), address), 0);
        EXPECT_EQ(platform::net::getSockName(handle.get(), address), 0);
    }
    std::string receive()
    {
        char bytes[64] = {};
        // Returns an empty string when nothing is readable within the wait or the read gives no
        // bytes; longer datagrams are cut at 64 bytes.
        if (!platform::net::nettest::waitFor(handle.get(), true, false, false, 5).readable)
            return {};
        const int count = platform::net::recvSocket(handle.get(), bytes, sizeof bytes);
        return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : std::string();
    }

    platform::net::SocketHandle handle;
    platform::net::SocketAddress address;
};

// Hands over a UDP socket of the socket library pointed at the peer.
class UdpProvider final : public sockets::jinet::IFailOverSocketProvider
{
public:
    explicit UdpProvider(uint16 peerPort) : _peerPort(peerPort) {}
    int32 connect(uint32, bool, bool, std::shared_ptr<sockets::jscheduler::JSocket>&, int32, int32&,
                  const std::atomic<bool>*) override
    {
        return QvError::eNotImplemented;
    }
    int32 connectToServer(sockets::jscheduler::IScheduler& scheduler, uint32, bool, bool,
                          std::shared_ptr<sockets::jinet::ISocketConnectListener> listener,
                          std::shared_ptr<sockets::jinet::ISocketConnector>&, int32) override
    {
        // Ignores the requested host index and flags, opening a library socket and connecting it
        // numerically to the first peer.
        auto socket = std::make_shared<sockets::jscheduler::JSocket>();
        EXPECT_EQ(socket->open(2, false).getCode(), QvError::eNoError);
        EXPECT_EQ(socket->connectNumeric(QvString(u"127.0.55.2"), _peerPort, -1).getCode(), QvError::eNoError);
        // The listener hears of the connection from a posted task, on a later scheduler turn
        // rather than inside this call.
        scheduler.postTask(std::make_shared<sockets::jscheduler::test::LambdaSchedulerTask>(
            [listener, socket](sockets::jscheduler::IScheduler&) { listener->connected(socket, 0); }));
        return QvError::eNoError;
    }
    void setNextTarget(int32) override {}

private:
    uint16 _peerPort;
};



// A UDP io stack re-keyed by its connect is moved to another peer on the same
// local end: the registry follows and the datagrams go to the new peer.
TEST(JInetUdpRebindTest, ARebindMovesTheIoStackToTheNewPeer)
{
    UdpPeer first(2);
    UdpPeer second(3);
    const uint16 firstPort = first.address.port();
    // Every provider request, whatever its arguments, gets a provider aimed at the first peer's
    // port.
    test::IoThread io(0, [firstPort](int32, uint32, const QvString&, const QvString&, const std::vector<uint16>&,
                                     std::shared_ptr<sockets::jinet::ISocketProvider>& out) {
        out = std::make_shared<UdpProvider>(firstPort);
        return QvError::eNoError;
    });
    ASSERT_EQ(io.started, QvError::eNoError);
    config::ServerAddresses servers;
    servers.addresses = {QvString(u"gw.test")};
    servers.ips = {QvString(u"127.0.55.2")};
    servers.ports = {firstPort};
    // Io system {0, 1} makes this a UDP assembly.
    const auto udp = std::make_shared<socket::SocketAssembly>(net::IoSystem{0, 1}, servers, QvString(), 0, false);
    std::shared_ptr<stack::IoStack> ioStack;
    ASSERT_EQ(comm::thread::service::assembleIoStack(udp, ioStack), QvError::eNoError);
    // The test drives the io thread until the stack has a connection key, since the connected
    // callback arrives from a posted task.
    ASSERT_TRUE(io.runUntil([&] { return connectionKeyOf(*ioStack) != nullptr; }));
    const auto connected = connectionKeyOf(*ioStack);
    EXPECT_EQ(qvtest::utf8(connected->remote().text()), "127.0.55.2:" + std::to_string(firstPort));
    EXPECT_EQ(foundUnder(connected), ioStack);

    // Keeps the local end and swaps the remote end to the second peer's address and port.
    const auto moved = std::make_shared<const ConnectionDescriptor>(
        connected->local(), socket::Endpoint(u"127.0.55.3", second.address.port()), socket::kTransportUdp);
    ioStack->handleInbound(comm::stack::RebindEvent(std::const_pointer_cast<ConnectionDescriptor>(moved)));
    // The registry now finds the stack under the new key and nothing under the old one.
    EXPECT_EQ(foundUnder(moved), ioStack);
    EXPECT_EQ(foundUnder(connected), nullptr);

    std::shared_ptr<qvtest::TestComponent> top;
    ASSERT_EQ(comm::stack::createStack(top), QvError::eNoError);
    ASSERT_EQ(ioStack->addComponent(top), QvError::eNoError);
    // Data sent from the top component is expected at the second peer, not at the first.
    top->send("hello", 1000);
    io.runUntil([&] { return top->queued.empty(); });
    EXPECT_EQ(second.receive(), "hello");
}

} // namespace
} // namespace comm::io::jinet
