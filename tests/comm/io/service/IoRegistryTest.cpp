/*
 * Checks a registry that files io stacks under descriptor keys. addStack files a stack under every
 * key of its device, add files one key, find matches keys by equality, and listByKind gathers
 * stacks by key kind. removeStack, remove and clear take entries out, and clear also closes the
 * stacks. The fixture builds real io stacks over scripted buffered devices and opens them on a
 * one-thread harness. On teardown it closes every stack it opened and runs the harness once more,
 * so each test ends with its stacks closed.
 */
#include "comm/io/stack/IoRegistry.h"

#include <gtest/gtest.h>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/socket/ConnectionDescriptor.h"
#include "comm/stats/StatsTree.h"
#include "tests/support/comm/ScriptedDevice.h"
#include "tests/support/comm/TestIoService.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::stack {
namespace {

using socket::ConnectionDescriptor;
using socket::Endpoint;
using socket::SocketDescriptor;

// Makes a new connection descriptor from a loopback local end at the given port to port 443; two
// calls with the same port give equal but distinct objects, which the finds below rely on.
device::DescriptorPtr connectionKey(uint16 port)
{
    return std::make_shared<ConnectionDescriptor>(Endpoint(u"127.0.0.1", port), Endpoint(u"127.0.0.2", 443), 0);
}

// Opened io stacks over scripted devices on a test thread, each filed by the
// device under its id, a socket descriptor and the extra keys it is given.
class IoRegistryTest : public testing::Test
{
protected:
    // Wraps a scripted device with the given id and extra keys in a buffered device, then builds a
    // device stack and an io stack over it and opens it.
    std::shared_ptr<IoStack> openStack(int64 id, device::DeviceKeys extraKeys)
    {
        auto inner = std::make_shared<qvtest::ScriptedDevice>(id);
        inner->extraKeys = std::move(extraKeys);
        auto device = std::make_shared<device::BufferedDevice>(
            inner, std::make_shared<stats::DeviceStatsProvider>(id, statsParent), 4, 64);
        std::shared_ptr<DeviceStack> deviceStack;
        std::shared_ptr<IoStack> ioStack;
        EXPECT_EQ(comm::stack::createStack(deviceStack, device), 2000);
        EXPECT_EQ(IoStack::create(deviceStack, ioStack), 2000);
        EXPECT_EQ(ioStack->open(), 2000);
        // runOnce lets the open complete on the harness thread before the stack is handed back and
        // recorded for TearDown.
        harness.runOnce();
        stacks.push_back(ioStack);
        return ioStack;
    }
    void TearDown() override
    {
        // Every stack opened here is closed whether or not a test removed it, and the final
        // runOnce lets those closes complete.
        for (const auto& stack : stacks) stack->close();
        stacks.clear();
        harness.runOnce();
    }

    std::shared_ptr<qvtest::TestIoService> ioService = std::make_shared<qvtest::TestIoService>();
    // The test io service goes in the harness's third service slot, so stack open and close reach
    // it; ClearClosesEachStackOnce reads its unregistrations count.
    qvtest::ThreadHarness harness{1000000, {nullptr, nullptr, ioService}};
    std::shared_ptr<comm::stats::IStatsNode> statsParent = std::make_shared<comm::stats::StatsNode<device::DeviceStats>>(
        QvString(u"device"), std::make_shared<device::DeviceStats>());
    std::vector<std::shared_ptr<IoStack>> stacks;
    IoRegistry registry;
};

TEST_F(IoRegistryTest, StacksAreFoundByEveryKeyAndLeaveWithThem)
{
    ASSERT_TRUE(harness.ready());
    const auto socketKey = std::make_shared<SocketDescriptor>(1, socket::kTransportTcp);
    const auto first = openStack(7, {socketKey, connectionKey(40000)});
    ASSERT_EQ(registry.addStack(first), 2000);
    // Three entries: the device's own id key plus the socket and connection keys given as extra
    // keys.
    EXPECT_EQ(registry.size(), 3u);
    EXPECT_EQ(registry.find(std::make_shared<SocketDescriptor>(1, socket::kTransportTcp)), first);
    EXPECT_EQ(registry.find(connectionKey(40000)), first) << "equal keys find the stack, not only the same object";
    // A descriptor with the same number but the UDP transport is not equal to the TCP key, so
    // nothing is found.
    EXPECT_EQ(registry.find(std::make_shared<SocketDescriptor>(1, socket::kTransportUdp)), nullptr);
    EXPECT_EQ(registry.find(nullptr), nullptr);

    std::vector<std::shared_ptr<IoStack>> connected;
    registry.listByKind(ConnectionDescriptor::kConnectionKind, connected);
    EXPECT_EQ(connected, std::vector<std::shared_ptr<IoStack>>{first});
    std::vector<std::shared_ptr<IoStack>> sockets;
    registry.listByKind(SocketDescriptor::kSocketKind, sockets);
    EXPECT_EQ(sockets.size(), 1u);

    // The socket key meanwhile goes to another stack: it stays when the first leaves.
    const auto second = openStack(8, {});
    // add refiles the socket key to second, so removeStack(first) takes out only the keys that
    // still point at first.
    ASSERT_EQ(registry.add(socketKey, second), 2000);
    registry.removeStack(first);
    EXPECT_EQ(registry.find(connectionKey(40000)), nullptr);
    // A device descriptor with id 7 is equal to first's own key, and that key left with first as
    // well.
    EXPECT_EQ(registry.find(device::DescriptorPtr(std::make_shared<device::DeviceDescriptor>(7))), nullptr);
    EXPECT_EQ(registry.find(socketKey), second);

    registry.remove(socketKey);
    // second was filed only under the socket key through add, so removing that key empties the
    // registry.
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.add(nullptr, second), 2002);
    EXPECT_EQ(registry.add(socketKey, nullptr), 2002);
    EXPECT_EQ(registry.addStack(nullptr), 2002);
}

TEST_F(IoRegistryTest, ClearClosesEachStackOnce)
{
    ASSERT_TRUE(harness.ready());
    const auto stack = openStack(7, {std::make_shared<SocketDescriptor>(7, 0), connectionKey(40001)});
    ASSERT_EQ(registry.addStack(stack), 2000);
    ASSERT_EQ(registry.size(), 3u);
    // Baseline, so that only the unregistrations caused by clear are counted.
    const int32 unregistrationsBefore = ioService->unregistrations;
    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(stack->getState(), IoStack::kClosed);
    EXPECT_EQ(ioService->unregistrations - unregistrationsBefore, 1) << "closed once, under three keys";
}

TEST_F(IoRegistryTest, ClosedStackLeavesAlthoughItsDeviceDroppedItsKeys)
{
    ASSERT_TRUE(harness.ready());
    const auto stack = openStack(7, {connectionKey(40002)});
    ASSERT_EQ(registry.addStack(stack), 2000);
    // The stack is closed, and the close is run on the harness, before removeStack; removal must
    // still take out all three entries filed for it.
    stack->close();
    harness.runOnce();
    registry.removeStack(stack);
    EXPECT_EQ(registry.size(), 0u);
}

} // namespace
} // namespace comm::io::stack
