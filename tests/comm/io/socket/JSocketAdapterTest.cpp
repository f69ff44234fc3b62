/*
 * Checks JSocketAdapter, a device that connects through a gateway provider, reads and writes by
 * non-waiting polls, and reports its connection keys through a rebind callback. LoopbackProvider
 * records the time limit and no-SSL flag of each request, then either opens a real socket to a
 * loopback listener or answers a failure the test sets. The answer is posted to the scheduler, so
 * the device stays connecting until runScheduler runs it. Each adapter gets a SocketContext whose
 * callback records keys, and an assembly naming two gateways. RebindAction is checked on its own,
 * with no stack.
 */
#include <gtest/gtest.h>

#include "comm/io/socket/JSocketAdapter.h"
#include "platform/net/SocketCalls.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace comm::io::socket {
namespace {

using sockets::jscheduler::JSocket;

// A gateway provider over one loopback listener: a request connects a real socket
// and answers on the scheduler, or answers the failure it was told.
class LoopbackProvider final : public sockets::jinet::IFailOverSocketProvider
{
public:
    explicit LoopbackProvider(uint16 serverPort) : port(serverPort) {}

    int32 connect(uint32, bool, bool, std::shared_ptr<JSocket>&, int32, int32&, const std::atomic<bool>*) override
    {
        return QvError::eNotImplemented;
    }
    // The limit and the flag are recorded before the index check, so requests refused with
    // eBadIndex are counted too.
    int32 connectToServer(sockets::jscheduler::IScheduler& scheduler, uint32 limitMs, bool noSsl, bool,
                          std::shared_ptr<sockets::jinet::ISocketConnectListener> listener,
                          std::shared_ptr<sockets::jinet::ISocketConnector>&, int32 index) override
    {
        limits.push_back(limitMs);
        noSslFlags.push_back(noSsl);
        if (index >= 2)
            return QvError::eBadIndex;
        std::shared_ptr<JSocket> socket;
        // With no failure set, a socket (TCP unless udp is set) is opened and connected to the
        // loopback port before returning; with a failure set, the socket stays null.
        if (failure == 0)
        {
            socket = std::make_shared<JSocket>();
            EXPECT_EQ(socket->open(2, !udp).getCode(), QvError::eNoError);
            EXPECT_EQ(socket->connectNumeric(QvString(u"127.0.0.1"), port, 5000).getCode(), QvError::eNoError);
        }
        const int32 code = failure;
        scheduler.postTask(std::make_shared<sockets::jscheduler::test::LambdaSchedulerTask>(
            [=](sockets::jscheduler::IScheduler&) {
                if (code == 0)
                    listener->connected(socket, index < 0 ? 0 : index);
                else
                    listener->failed(code);
            }));
        return QvError::eNoError;
    }
    void setNextTarget(int32) override {}

    uint16 port;
    bool udp = false;
    int32 failure = 0;
    std::vector<uint32> limits;
    std::vector<bool> noSslFlags;
};

// Builds the server list: two gateway names, two numeric addresses and the one given port, with
// hostIndex passed through unchanged.
config::ServerAddresses servers(uint16 port, int32 hostIndex)
{
    config::ServerAddresses addresses;
    addresses.addresses = {QvString(u"gw1.test"), QvString(u"gw2.test")};
    addresses.ips = {QvString(u"127.0.0.1"), QvString(u"127.0.0.2")};
    addresses.ports = {port};
    addresses.hostIndex = hostIndex;
    return addresses;
}

class JSocketAdapterTest : public ::testing::Test
{
protected:
    std::shared_ptr<JSocketAdapter> makeAdapter(uint32 transport = net::IoSystem::kTcp, int32 hostIndex = 0)
    {
        return makeAdapterTo(port(), transport, hostIndex);
    }
    std::shared_ptr<JSocketAdapter> makeAdapterTo(uint16 serverPort, uint32 transport, int32 hostIndex = 0)
    {
        // The rebind callback records each key and connection it is given and always answers
        // eNoError.
        SocketContext context{adapter, provider, [this](const device::DescriptorPtr& key, const ConnectionDescriptorPtr& c) {
                                  rebindKeys.push_back(key);
                                  rebinds.push_back(c);
                                  return QvError::eNoError;
                              }, nullptr, 0};
        SocketAssembly assembly(net::IoSystem{0, transport}, servers(serverPort, hostIndex), QvString(), 0, true);
        return std::make_shared<JSocketAdapter>(1, std::move(assembly), std::move(context));
    }
    uint16 port() const { return listener.address.port(); }
    // Lets the posted connect answer arrive.
    void runScheduler() { adapter->getScheduler()->runOnce(0); }
    // Reads once into a block with 64 bytes reserved and copies out exactly the bytes the writer
    // advanced over, then returns the device's code.
    int32 readInto(JSocketAdapter& device, std::string& out)
    {
        QvMemBlock block;
        QvMemWriter writer(block);
        writer.reserve(64);
        const int32 code = device.read(writer);
        out.assign(reinterpret_cast<const char*>(block.getData()), writer.getPosition());
        return code;
    }

    platform::net::nettest::BoundSocket listener =
        platform::net::nettest::bindLoopback(platform::net::kAfInet, platform::net::kSockStream);
    std::shared_ptr<JSchedulerAdapter> adapter =
        std::make_shared<JSchedulerAdapter>(std::make_shared<sockets::jscheduler::JScheduler>());
    // Members are built in declaration order, so port() reads the already bound listener when the
    // provider is made.
    std::shared_ptr<LoopbackProvider> provider = std::make_shared<LoopbackProvider>(port());
    std::vector<device::DescriptorPtr> rebindKeys;
    std::vector<ConnectionDescriptorPtr> rebinds;
};

TEST_F(JSocketAdapterTest, ConnectsReadsWritesAndRekeysOverLoopback)
{
    const auto device = makeAdapter();
    ASSERT_EQ(device->open(), QvError::eNoError);
    // The TCP request asked for 20000 ms with SSL left on; the UDP requests in
    // ConnectFailuresReachTheFirstRead ask for 60000.
    EXPECT_EQ(provider->limits, std::vector<uint32>{20000});
    EXPECT_EQ(provider->noSslFlags, std::vector<bool>{false});
    EXPECT_TRUE(device->connectListenerDescriptor()->text() == u"fd(1)");
    std::string got;
    // The posted connect answer has not run yet, so the read reports the device as not ready.
    EXPECT_EQ(readInto(*device, got), QvDeviceError::eDeviceNotReady);   // still connecting

    runScheduler();
    ASSERT_EQ(device->connectState(), QvError::eNoError);
    EXPECT_TRUE(adapter->knows(device->descriptor()));
    // The connect answer gave one rebind callback, with the socket key and the connection's two
    // loopback ends.
    ASSERT_EQ(rebinds.size(), 1u);
    EXPECT_TRUE(rebindKeys.front()->text() == u"so(1)t");
    EXPECT_TRUE(rebinds.front()->remote().host == u"127.0.0.1") << qvtest::utf8(rebinds.front()->text());
    EXPECT_EQ(rebinds.front()->remote().port, port());
    EXPECT_TRUE(rebinds.front()->local().host == u"127.0.0.1");

    ASSERT_EQ(device->rebind(std::const_pointer_cast<ConnectionDescriptor>(rebinds.front())), QvError::eNoError);
    // Taking the connection leaves the device with two keys.
    EXPECT_EQ(device->getKeys().size(), 2u);
    // A second rebind of a TCP connection is refused.
    EXPECT_EQ(device->rebind(std::const_pointer_cast<ConnectionDescriptor>(rebinds.front())), QvError::eVerifyFailed);

    // The connect already finished against the listener's backlog, so the accept only now gives
    // the peer end.
    platform::net::SocketHandle peer = platform::net::acceptSocket(listener.handle.get());
    ASSERT_TRUE(peer.isValid());
    EXPECT_EQ(readInto(*device, got), QvDeviceError::eDeviceNotReady);   // no data: polls, never waits

    QvMemBlock ping(reinterpret_cast<const uint8*>("ping"), 4);
    QvMemReader reader(ping);
    EXPECT_EQ(device->write(reader), QvError::eNoError);
    // write consumed all 4 bytes from the reader.
    EXPECT_EQ(reader.getAvailable(), 0u);
    char received[8] = {};
    ASSERT_TRUE(platform::net::nettest::waitFor(peer.get(), true, false, false).readable);
    EXPECT_EQ(platform::net::recvSocket(peer.get(), received, sizeof received), 4);

    ASSERT_EQ(platform::net::sendSocket(peer.get(), "pong", 4), 4);
    ASSERT_TRUE(platform::net::nettest::waitFor(device->socket()->getSocketHandle(), true, false, false).readable);
    EXPECT_EQ(readInto(*device, got), QvError::eNoError);
    EXPECT_EQ(got, "pong");

    // Closing the peer makes the socket readable at end of stream; the read reports
    // eDeviceShutdown, and afterwards only reading is switched off.
    peer.reset();
    ASSERT_TRUE(platform::net::nettest::waitFor(device->socket()->getSocketHandle(), true, false, false).readable);
    EXPECT_EQ(readInto(*device, got), QvDeviceError::eDeviceShutdown);
    EXPECT_FALSE(device->isReadable());
    EXPECT_TRUE(device->isWritable());

    EXPECT_EQ(device->close(), QvError::eNoError);
    EXPECT_FALSE(adapter->knows(device->descriptor()));
}

TEST_F(JSocketAdapterTest, ConnectFailuresReachTheFirstRead)
{
    struct Row { int32 failure; int32 read; };
    // eTimeout reaches the read as eConnectionTimeout, and the code 2001 reaches it as
    // eDeviceError.
    const Row rows[] = {{QvError::eTimeout, QvDeviceError::eConnectionTimeout}, {2001, QvDeviceError::eDeviceError}};
    for (const Row& row : rows)
    {
        provider->failure = row.failure;
        const auto device = makeAdapter(net::IoSystem::kUdp);
        ASSERT_EQ(device->open(), QvError::eNoError);
        runScheduler();
        std::string got;
        EXPECT_EQ(readInto(*device, got), row.read) << row.failure;
        EXPECT_FALSE(device->isReadable());
        EXPECT_FALSE(device->isWritable());
        // A failed connect makes no rebind callback; rebinds is not cleared between rows, so this
        // holds for both.
        EXPECT_TRUE(rebinds.empty());
    }
    EXPECT_EQ(provider->limits, (std::vector<uint32>{60000, 60000}));
}

TEST_F(JSocketAdapterTest, RefusedOpenAndRebinds)
{
    // hostIndex 5 makes open fail with the provider's eBadIndex.
    EXPECT_EQ(makeAdapter(net::IoSystem::kTcp, 5)->open(), QvError::eBadIndex);

    const auto device = makeAdapter();
    const auto udp = std::make_shared<ConnectionDescriptor>(Endpoint(u"127.0.0.1", 1), Endpoint(u"127.0.0.1", 2), 1);
    // Before open, rebind is refused with ePreconditionFailed.
    EXPECT_EQ(device->rebind(udp), QvError::ePreconditionFailed);   // not open
    ASSERT_EQ(device->open(), QvError::eNoError);
    EXPECT_EQ(device->rebind(nullptr), QvError::eNullPointer);
    // A socket descriptor is not a connection, so rebind refuses it with eBadParameter.
    EXPECT_EQ(device->rebind(std::make_shared<SocketDescriptor>(1, kTransportTcp)), QvError::eBadParameter);
    EXPECT_EQ(device->rebind(udp), QvError::eVerifyFailed);   // a UDP connection for a TCP device
}

TEST_F(JSocketAdapterTest, UdpRebindMovesThePeerOnTheSameLocalEnd)
{
    auto first = platform::net::nettest::bindLoopback(platform::net::kAfInet, platform::net::kSockDgram, false);
    auto second = platform::net::nettest::bindLoopback(platform::net::kAfInet, platform::net::kSockDgram, false);
    // The provider is pointed at the first datagram socket and told to open UDP sockets.
    provider->port = first.address.port();
    provider->udp = true;
    const auto device = makeAdapterTo(first.address.port(), net::IoSystem::kUdp);
    ASSERT_EQ(device->open(), QvError::eNoError);
    runScheduler();
    ASSERT_EQ(device->connectState(), QvError::eNoError);
    ASSERT_EQ(rebinds.size(), 1u);
    const ConnectionDescriptorPtr connected = rebinds.front();
    ASSERT_EQ(device->rebind(std::const_pointer_cast<ConnectionDescriptor>(connected)), QvError::eNoError);

    const auto moved = std::make_shared<ConnectionDescriptor>(connected->local(),
                                                              Endpoint(u"127.0.0.1", second.address.port()), 1);
    ASSERT_EQ(device->rebind(moved), QvError::eNoError);
    EXPECT_TRUE(device->getKeys().back()->equals(*moved));
    QvMemBlock datagram(reinterpret_cast<const uint8*>("hi"), 2);
    QvMemReader reader(datagram);
    // The write goes to the moved peer, so the second socket receives the 2 bytes.
    EXPECT_EQ(device->write(reader), QvError::eNoError);
    char received[4] = {};
    ASSERT_TRUE(platform::net::nettest::waitFor(second.handle.get(), true, false, false).readable);
    EXPECT_EQ(platform::net::recvSocket(second.handle.get(), received, sizeof received), 2);

    // Another local end, or a host that is not a numeric address, is refused.
    const auto otherLocal = std::make_shared<ConnectionDescriptor>(Endpoint(u"127.0.0.1", 1), moved->remote(), 1);
    EXPECT_EQ(device->rebind(otherLocal), QvError::eVerifyFailed);
    const auto named = std::make_shared<ConnectionDescriptor>(connected->local(), Endpoint(u"gw.test", 5), 1);
    // Only a failure is required here, not a particular code, and the refused rebind leaves the
    // last key as it was.
    EXPECT_TRUE(qvFailed(device->rebind(named)));
    EXPECT_TRUE(device->getKeys().back()->equals(*moved));
}

TEST(RebindActionTest, RunsOnceUnlessCancelledAndToleratesAMissingStack)
{
    const auto connection =
        std::make_shared<const ConnectionDescriptor>(Endpoint(u"127.0.0.1", 1), Endpoint(u"127.0.0.1", 2), 0);
    // The action is given a socket key and the connection to move it to.
    RebindAction action(std::make_shared<SocketDescriptor>(1, kTransportTcp), connection);
    EXPECT_EQ(action.run(), QvError::eNoError);   // no io service on this thread: nothing to move
    action.cancel();
    // After cancel, run answers eUserCanceled instead of running again.
    EXPECT_EQ(action.run(), QvError::eUserCanceled);
}

} // namespace
} // namespace comm::io::socket
