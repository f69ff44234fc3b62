/*
 * Drives one connection end to end against a local gateway peer. A GatewaySession and an IoThread
 * set up the socket library and the io service. gatewayAssembly describes a single gateway, and
 * assembleIoStack builds the io stack that the io thread then carries through connect, a ping
 * exchange and the peer's close. socketAdapterOf digs the JSocketAdapter out of the stack's bottom
 * device so its connect state and socket can be inspected. countLogged counts log records that
 * match a level, a component and an exact message.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/JInetDeviceStats.h"
#include "comm/io/socket/ConnectionDescriptor.h"
#include "comm/io/socket/JSocketAdapter.h"
#include "comm/io/socket/SocketAssembly.h"
#include "comm/io/socket/SocketDescriptor.h"
#include "comm/thread/service/IoStackAccess.h"
#include "tests/comm/io/jinet/GatewaySession.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/StatisticsRecording.h"
#include "tests/support/comm/TestComponent.h"

namespace comm::io::jinet {
namespace {

using test::connectionKeyOf;
using test::foundUnder;
using socket::ConnectionDescriptor;

std::shared_ptr<socket::SocketAssembly> gatewayAssembly(uint16 port)
{
    config::ServerAddresses servers;
    // One name, one IP and one port, the IP and port being those the peer listens on.
    servers.addresses = {QvString(u"gw.test")};
    servers.ips = {QvString(u"127.0.55.2")};
    servers.ports = {port};
    servers.hostIndex = -1;
    return std::make_shared<socket::SocketAssembly>(net::IoSystem{}, servers, QvString(), 0, false);
}

std::shared_ptr<socket::JSocketAdapter> socketAdapterOf(const stack::IoStack& ioStack)
{
    comm::stack::StackPtr bottom;
    ioStack.getBottom(bottom);
    // Each cast yields null when a layer is missing or of another type, so the result is null
    // unless the bottom is a DeviceStack over a BufferedDevice wrapping a JSocketAdapter.
    const auto deviceStack = std::dynamic_pointer_cast<stack::DeviceStack>(bottom);
    const auto buffered =
        deviceStack ? std::dynamic_pointer_cast<device::BufferedDevice>(deviceStack->getDevice()) : nullptr;
    return buffered ? std::dynamic_pointer_cast<socket::JSocketAdapter>(buffered->inner()) : nullptr;
}



std::size_t countLogged(const qvtest::LogCapture& log, int level, const std::u16string& component,
                        const std::u16string& message)
{
    std::size_t count = 0;
    for (const auto& record : log.snapshot())
        count += record.level == level && record.component == component && record.message == message;
    return count;
}

// A connection through the socket library's gateway provider to the gateway
// peer: found under its socket descriptor at once and under its connection
// once re-keyed, carries a ping, keeps the JInet statistics of its socket and
// goes when the peer closes.
TEST(JInetEndToEndTest, ConnectsRekeysCarriesAPingAndLeavesWhenThePeerCloses)
{
    qvtest::GatewayPeerOptions options;
    options.address = test::kGatewayAddress;
    qvtest::GatewayPeer gateway(options);
    test::GatewaySession session(gateway.port());
    ASSERT_TRUE(session.ready());
    test::IoThread io(session.id());
    ASSERT_EQ(io.started, QvError::eNoError);
    ASSERT_TRUE(io.harness.ready());
    qvtest::LogCapture log;

    std::shared_ptr<stack::IoStack> ioStack;
    // Assembly returns at once; the io thread makes the connection later.
    ASSERT_EQ(comm::thread::service::assembleIoStack(gatewayAssembly(gateway.port()), ioStack), QvError::eNoError);
    const auto socketKey = std::make_shared<socket::SocketDescriptor>(1, socket::kTransportTcp);
    // The stack is filed under the socket descriptor so(1)t right after assembly, before any
    // connect happens.
    EXPECT_EQ(foundUnder(socketKey), ioStack) << "found under so(1)t at once";
    const auto adapter = socketAdapterOf(*ioStack);
    ASSERT_NE(adapter, nullptr);

    // Connecting counts as done once a connection key appears; if time runs out, the adapter's
    // connect state is printed.
    ASSERT_TRUE(io.runUntil([&] { return connectionKeyOf(*ioStack) != nullptr; }))
        << "connect state " << adapter->connectState();
    const auto connection = connectionKeyOf(*ioStack);
    const auto local = adapter->socket()->getConnectionInfo();
    const std::string remote = "127.0.55.2:" + std::to_string(gateway.port());
    // The key text wraps the local endpoint and the gateway's address and port as
    // so(local,remote)t.
    EXPECT_EQ(qvtest::utf8(connection->text()), "so(" + qvtest::utf8(connection->local().text()) + "," + remote + ")t");
    EXPECT_NE(connection->local().port, 0);
    EXPECT_EQ(foundUnder(connection), ioStack);
    // Re-keying adds the connection key without dropping the socket key.
    EXPECT_EQ(foundUnder(socketKey), ioStack);

    // The JInet statistics are those of the socket's connection record and the session.
    comm::stats::IStatsNode* node = io.records.stats->io.jinet->find(u"1");
    ASSERT_NE(node, nullptr);
    const auto* record = dynamic_cast<const device::JInetDeviceStats*>(node->value());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->method, sockets::jinet::ConnectionSpec::kMethodDirect);
    EXPECT_EQ(record->method, local.method);
    EXPECT_EQ(record->proxySource, local.proxySource);
    EXPECT_EQ(record->proxySourceHistory, local.proxySourceHistory);
    EXPECT_EQ(record->detector, local.detector);
    EXPECT_EQ(record->proxyIp, local.proxyIpv4);
    EXPECT_EQ(record->proxyPort, local.proxyPort);
    // Both start at 9, so the comparisons fail if getWpadState leaves them unset.
    uint8 wpadStarted = 9, wpadFound = 9;
    sockets::jinet::JInetInterface::getWpadState(session.id(), wpadStarted, wpadFound);
    EXPECT_EQ(record->usedWpad, wpadStarted);
    EXPECT_EQ(record->wpadUrl, wpadFound);
    std::vector<sockets::jinet::JCachedSpecSummary> summaries;
    sockets::jinet::JInetInterface::getCachedSpecSummary(session.id(), false, summaries);
    EXPECT_EQ(record->protocols.size(), summaries.size());

    {
        // Scoped so that this recorder is uninstalled before the later checks.
        qvtest::StatisticsRecording statistics;
        ASSERT_EQ(io.service->logStats(ioStack), QvError::eNoError);
        EXPECT_EQ(log.countStartingWith(5, u"logJInetStats[main]: m=1, "), 1u);
        ASSERT_GE(statistics.records().size(), 1u);
        EXPECT_EQ(statistics.records()[0].type, 121);
        EXPECT_EQ(statistics.records()[0].values.size(), 8u);
        // The first record has type 121 and 8 values, and one more follows per cached protocol;
        // with 2 protocols that makes 3 records.
        EXPECT_EQ(statistics.records().size(), 1 + record->protocols.size());
    }

    std::shared_ptr<qvtest::TestComponent> top;
    ASSERT_EQ(comm::stack::createStack(top), QvError::eNoError);
    ASSERT_EQ(ioStack->addComponent(top), QvError::eNoError);
    top->send(std::string(qvtest::kGatewayPingRequest), 1000);
    // Waits for at least as many bytes as the accept reply, then compares the whole content.
    ASSERT_TRUE(io.runUntil([&] { return top->received.size() >= qvtest::kGatewayAcceptReply.size(); }));
    EXPECT_EQ(top->received, qvtest::kGatewayAcceptReply);

    // Stopping the peer closes its side; the adapter logs this as an input shutdown at level 1,
    // and the stack reaches kClosed.
    gateway.stop();
    ASSERT_TRUE(io.runUntil([&] { return ioStack->getState() == stack::IoStack::kClosed; }));
    EXPECT_EQ(countLogged(log, 1, u"JSocketAdapter[so(1)t]::",
                          u"read: input stream shutdown by peer " + std::u16string(connection->text().getText())),
              1u);
    // Closing removes the stack from the registry under both of its keys.
    EXPECT_EQ(foundUnder(socketKey), nullptr) << "the stack left the registry";
    EXPECT_EQ(foundUnder(connection), nullptr);

    // Its statistics went with it: nothing to log.
    qvtest::StatisticsRecording statistics;
    log.clear();
    // With the stack closed, logStats reports eNotFound instead of logging.
    EXPECT_EQ(io.service->logStats(ioStack), QvError::eNotFound);
    EXPECT_TRUE(statistics.records().empty());
    EXPECT_EQ(log.countStartingWith(5, u"logJInetStats"), 0u);
}

} // namespace
} // namespace comm::io::jinet
