#include <gtest/gtest.h>

#include <string>

#include "comm/io/socket/SocketAssembly.h"
#include "comm/thread/service/IoStackAccess.h"
#include "platform/net/SocketCalls.h"
#include "sockets/JInet/Connect/IFailOverSocketProvider.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "tests/comm/io/jinet/GatewaySession.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace comm::io::jinet {
namespace {

std::shared_ptr<socket::SocketAssembly> assemblyTo(uint16 port, std::vector<QvString> hosts, int32 hostIndex)
{
    config::ServerAddresses servers;
    servers.addresses = std::move(hosts);
    servers.ips = {QvString(u"127.0.55.2")};
    servers.ports = {port};
    servers.hostIndex = hostIndex;
    return std::make_shared<socket::SocketAssembly>(net::IoSystem{}, servers, QvString(), 0, false);
}

// A port on the gateway address that nothing listens on: bound without a
// listener, so that connects are refused. The port stays taken while the test
// runs: other tests' gateway peers on this address cannot get it.
struct RefusedPort
{
    platform::net::SocketHandle holder;
    uint16 port = 0;
};

RefusedPort refusedPort()
{
    RefusedPort refused{platform::net::createSocket(platform::net::kAfInet, platform::net::kSockStream)};
    platform::net::SocketAddress address =
        platform::net::SocketAddress::fromIpv4(sockets::jscheduler::test::ipv4Of(127, 0, 55, 2), 0);
    EXPECT_EQ(platform::net::bindSocket(refused.holder.get(), address), 0);
    EXPECT_EQ(platform::net::getSockName(refused.holder.get(), address), 0);
    refused.port = address.port();
    return refused;
}

// A gateway provider that reports the failure it is given on the scheduler.
class FailingProvider final : public sockets::jinet::IFailOverSocketProvider
{
public:
    explicit FailingProvider(int32 failure) : _failure(failure) {}
    int32 connect(uint32, bool, bool, std::shared_ptr<sockets::jscheduler::JSocket>&, int32, int32&,
                  const std::atomic<bool>*) override
    {
        return QvError::eNotImplemented;
    }
    int32 connectToServer(sockets::jscheduler::IScheduler& scheduler, uint32, bool, bool,
                          std::shared_ptr<sockets::jinet::ISocketConnectListener> listener,
                          std::shared_ptr<sockets::jinet::ISocketConnector>&, int32) override
    {
        const int32 failure = _failure;
        scheduler.postTask(std::make_shared<sockets::jscheduler::test::LambdaSchedulerTask>(
            [listener, failure](sockets::jscheduler::IScheduler&) { listener->failed(failure); }));
        return QvError::eNoError;
    }
    void setNextTarget(int32) override {}

private:
    int32 _failure;
};

std::size_t countLoggedFrom(const qvtest::LogCapture& log, int level, const std::u16string& component,
                            const std::u16string& start)
{
    std::size_t count = 0;
    for (const auto& record : log.snapshot())
        count += record.level == level && record.component == component && record.message.rfind(start, 0) == 0;
    return count;
}

// The status the top of the io stack heard it close with (0: not closed).
int32 closingStatus(const qvtest::TestComponent& top)
{
    for (const auto& event : top.inbound)
        if (event.type == comm::stack::kDetachEvent && event.status != QvError::eNoError)
            return event.status;
    return 0;
}

// A connect that fails ends the connection at its first read: the device error
// of the failure closes the io stack.
TEST(JInetFailureTest, AFailedConnectClosesTheIoStackWithItsDeviceError)
{
    const RefusedPort refused = refusedPort();
    const uint16 port = refused.port;
    const struct
    {
        const char* what;
        int32 providerFailure;   // 0: the gateway provider of the session
        int32 deviceStatus;
    } rows[] = {
        {"refused port", 0, QvDeviceError::eDeviceError},
        {"provider timeout", QvError::eTimeout, QvDeviceError::eConnectionTimeout},
        {"other provider failure", QvError::eUserCanceled, QvDeviceError::eDeviceError},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        test::GatewaySession session(port);
        ASSERT_TRUE(session.ready());
        SocketProviderSource source = gatewaySocketProvider;
        if (row.providerFailure != 0)
            source = [failure = row.providerFailure](int32, uint32, const QvString&, const QvString&,
                                                     const std::vector<uint16>&,
                                                     std::shared_ptr<sockets::jinet::ISocketProvider>& out) {
                out = std::make_shared<FailingProvider>(failure);
                return QvError::eNoError;
            };
        const auto clock = std::make_shared<sockets::jscheduler::test::FakeSchedulerClock>();
        test::IoThread io(session.id(), source, clock);
        ASSERT_EQ(io.started, QvError::eNoError);
        qvtest::LogCapture log;

        std::shared_ptr<stack::IoStack> ioStack;
        ASSERT_EQ(comm::thread::service::assembleIoStack(assemblyTo(port, {QvString(u"gw.test")}, -1), ioStack),
                  QvError::eNoError);
        std::shared_ptr<qvtest::TestComponent> top;
        ASSERT_EQ(comm::stack::createStack(top), QvError::eNoError);
        ASSERT_EQ(ioStack->addComponent(top), QvError::eNoError);
        // The gateway provider gives up once every address failed and its minimum time passed.
        ASSERT_TRUE(io.runUntil([&] { return ioStack->getState() == stack::IoStack::kClosed; },
                                std::chrono::seconds(20), [&] { clock->advance(250); }));
        EXPECT_EQ(countLoggedFrom(log, 3, u"JSocketAdapter[so(1)t]::",
                                  u"handleConnectEvent: failed to establish connection"),
                  1u);
        EXPECT_EQ(closingStatus(*top), row.deviceStatus);
    }
}

// The provider refuses a host index outside its list at once.
TEST(JInetFailureTest, AHostIndexOutsideTheProvidersListFailsAtOnce)
{
    test::GatewaySession session(443);
    ASSERT_TRUE(session.ready());
    test::IoThread io(session.id());
    ASSERT_EQ(io.started, QvError::eNoError);
    qvtest::LogCapture log;
    // Two hosts make index 1 usable; the empty one gives the provider no address.
    std::shared_ptr<stack::IoStack> ioStack;
    EXPECT_EQ(comm::thread::service::assembleIoStack(assemblyTo(443, {QvString(u"gw.test"), QvString()}, 1), ioStack),
              QvError::eBadIndex);
    EXPECT_EQ(ioStack, nullptr);
    EXPECT_EQ(countLoggedFrom(log, 3, u"JSocketAdapter[so(1)t]::",
                              u"_connectDevice: failed to connect to host on index 1"),
              1u);
}

} // namespace
} // namespace comm::io::jinet
