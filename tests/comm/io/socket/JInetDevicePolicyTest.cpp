/*
 * Checks the read and write readiness policies, which work over a JScheduler adapter and a real
 * loopback socket pair. monitor registers a device descriptor, wait asks the adapter for ready
 * sockets, and selectTasks moves the drive task of each ready device found in the drive map into
 * the queue. Readiness set by notify is kept while the map has no drive for the device, is queued
 * once when a drive appears, and is dropped by unmonitor. The fixture adds the client end to the
 * adapter in SetUp, and the server end is used to send data to it.
 */
#include <gtest/gtest.h>

#include "comm/io/schedule/IoTasks.h"
#include "comm/io/socket/JInetDevicePolicy.h"
#include "platform/net/SocketCalls.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/comm/io/socket/LoopbackSocketDevice.h"
#include "tests/platform/net/LoopbackSockets.h"

namespace comm::io::socket {
namespace {

class JInetDevicePolicyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(adapter->addDevice(device), QvError::eNoError); }

    // The adapter is shared because both the fixture's device and each policy hold it.
    std::shared_ptr<JSchedulerAdapter> adapter =
        std::make_shared<JSchedulerAdapter>(std::make_shared<sockets::jscheduler::JScheduler>());
    platform::net::nettest::ConnectedPair pair = platform::net::nettest::connectLoopbackPair();
    std::shared_ptr<LoopbackSocketDevice> device = LoopbackSocketDevice::make(*adapter, 1, pair.client.get());
    // The schedule's drive task of the device (any task object: the policy only hands it on).
    std::shared_ptr<schedule::IIoTask> drive = std::make_shared<schedule::NotifyReadTask>(device->descriptor());
    schedule::DriveMap drives{{device->descriptor(), drive}};
};

TEST_F(JInetDevicePolicyTest, ReadPolicyRunsTheDriveOfADeviceWithDataOnly)
{
    JInetReadPolicy policy(adapter);
    ASSERT_EQ(policy.monitor(device->descriptor()), QvError::eNoError);

    schedule::IoTaskQueue queue;
    // Nothing has been sent yet, so a 20 ms wait finds no readable socket.
    policy.wait(20);
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    EXPECT_TRUE(queue.empty());

    const char byte = 'x';
    ASSERT_EQ(platform::net::sendSocket(pair.server.get(), &byte, 1), 1);
    // The long limit only bounds the wait; it returns as soon as the byte sent on loopback
    // arrives.
    policy.wait(5000);
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front(), drive);
}

TEST_F(JInetDevicePolicyTest, WritePolicyFindsAFreshSocketWritable)
{
    JInetWritePolicy policy(adapter);
    ASSERT_EQ(policy.monitor(device->descriptor()), QvError::eNoError);
    schedule::IoTaskQueue queue;
    policy.wait(5000);
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    // A just connected socket has send space, so the write policy finds it ready without any data
    // sent.
    EXPECT_EQ(queue.size(), 1u);
}

TEST_F(JInetDevicePolicyTest, NotifiedReadinessWaitsForItsDriveAndUnmonitorDropsIt)
{
    JInetReadPolicy policy(adapter);
    ASSERT_EQ(policy.monitor(device->descriptor()), QvError::eNoError);
    ASSERT_EQ(policy.notify(device->descriptor()), QvError::eNoError);

    schedule::IoTaskQueue queue;
    policy.wait(0);
    // An empty drive map gives the kept readiness nowhere to go.
    EXPECT_EQ(policy.selectTasks({}, queue), QvError::eNoError);
    EXPECT_TRUE(queue.empty());   // no drive task yet: the readiness is kept
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    EXPECT_EQ(queue.size(), 1u);

    queue.clear();
    ASSERT_EQ(policy.notify(device->descriptor()), QvError::eNoError);
    policy.wait(0);
    // unmonitor after the wait still drops the readiness the wait collected, so the next select
    // queues nothing.
    EXPECT_EQ(policy.unmonitor(device->descriptor()), QvError::eNoError);
    EXPECT_EQ(policy.monitoredCount(), 0u);
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    EXPECT_TRUE(queue.empty());
}

TEST_F(JInetDevicePolicyTest, AKeptReadinessIsHeldOnceAndHandedOnOnce)
{
    JInetReadPolicy policy(adapter);
    ASSERT_EQ(policy.monitor(device->descriptor()), QvError::eNoError);
    ASSERT_EQ(policy.notify(device->descriptor()), QvError::eNoError);
    policy.wait(0);

    schedule::IoTaskQueue queue;
    // Selecting three times without drives keeps one kept entry, not one per pass.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(policy.selectTasks({}, queue), QvError::eNoError);
        EXPECT_EQ(policy.readyWithoutDrive().size(), 1u) << pass;
    }
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_TRUE(policy.readyWithoutDrive().empty());
    EXPECT_EQ(policy.selectTasks(drives, queue), QvError::eNoError);
    // The queue was not cleared, so size 1 is the earlier entry and the second select added
    // nothing.
    EXPECT_EQ(queue.size(), 1u);   // nothing ready since
}

TEST_F(JInetDevicePolicyTest, Refusals)
{
    JInetReadPolicy withoutAdapter(nullptr);
    schedule::IoTaskQueue queue;
    withoutAdapter.wait(0);
    // A policy built without an adapter refuses selectTasks and notify with ePreconditionFailed.
    EXPECT_EQ(withoutAdapter.selectTasks(drives, queue), QvError::ePreconditionFailed);
    EXPECT_EQ(withoutAdapter.notify(device->descriptor()), QvError::ePreconditionFailed);

    JInetReadPolicy policy(adapter);
    // A plain IDeviceDescriptor, of no socket descriptor type, is refused just like null.
    EXPECT_EQ(policy.monitor(std::make_shared<device::IDeviceDescriptor>()), QvError::eBadParameter);
    EXPECT_EQ(policy.monitor(nullptr), QvError::eBadParameter);
    EXPECT_EQ(policy.notify(nullptr), QvError::eBadParameter);
    // Monitoring twice keeps one entry.
    EXPECT_EQ(policy.monitor(device->descriptor()), QvError::eNoError);
    EXPECT_EQ(policy.monitor(device->descriptor()), QvError::eNoError);
    EXPECT_EQ(policy.monitoredCount(), 1u);
}

} // namespace
} // namespace comm::io::socket
