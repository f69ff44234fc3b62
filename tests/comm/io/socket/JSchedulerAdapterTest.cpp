/*
 * Checks JSchedulerAdapter, which tracks added socket devices on a JScheduler and answers waits
 * for readable or writable descriptors among a given list. A wait watches the listed sockets only
 * for its own duration. Descriptors marked by hand with markReadable or markWritable come back
 * from the next matching wait, and removeDevice forgets both the socket and any mark on it.
 * Without a scheduler, adding a device and waiting are both refused with eNotReady.
 */
#include <gtest/gtest.h>

#include "comm/io/socket/SocketDescriptor.h"
#include "platform/net/SocketCalls.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/comm/io/socket/LoopbackSocketDevice.h"

namespace comm::io::socket {
namespace {

class JSchedulerAdapterTest : public ::testing::Test
{
protected:
    std::shared_ptr<sockets::jscheduler::JScheduler> scheduler = std::make_shared<sockets::jscheduler::JScheduler>();
    JSchedulerAdapter adapter{scheduler};
    platform::net::nettest::ConnectedPair pair = platform::net::nettest::connectLoopbackPair();
    std::shared_ptr<LoopbackSocketDevice> device = LoopbackSocketDevice::make(adapter, 1, pair.client.get());
    // The one descriptor passed to each wait; it holds only the fixture's device.
    Descriptors listed{device->descriptor()};
};

TEST_F(JSchedulerAdapterTest, ReadyDescriptorsComeBackFromOneWaitOnly)
{
    ASSERT_EQ(adapter.addDevice(device), QvError::eNoError);

    Descriptors ready;
    // Nothing has been sent, so a 20 ms wait ends with an empty list.
    EXPECT_EQ(adapter.waitReadable(listed, 20, ready), QvError::eNoError);
    EXPECT_TRUE(ready.empty());   // nothing sent yet

    const char byte = 'x';
    ASSERT_EQ(platform::net::sendSocket(pair.server.get(), &byte, 1), 1);
    EXPECT_EQ(adapter.waitReadable(listed, 5000, ready), QvError::eNoError);
    ASSERT_EQ(ready.size(), 1u);
    // The returned descriptor is compared with equals, not by pointer.
    EXPECT_TRUE(ready.front()->equals(*device->descriptor()));

    // A fresh, empty socket is writable at once.
    Descriptors writable;
    EXPECT_EQ(adapter.waitWritable(listed, 5000, writable), QvError::eNoError);
    EXPECT_EQ(writable.size(), 1u);
    // The wait unwatched the socket again: a wait without devices finds nothing.
    Descriptors none;
    EXPECT_EQ(adapter.waitReadable({}, 0, none), QvError::eNoError);
    EXPECT_TRUE(none.empty());
}

TEST_F(JSchedulerAdapterTest, RefusalsMarksAndRemoval)
{
    JSchedulerAdapter withoutScheduler{nullptr};
    Descriptors ready;
    EXPECT_EQ(withoutScheduler.addDevice(device), QvError::eNotReady);
    EXPECT_EQ(withoutScheduler.waitReadable(listed, 0, ready), QvError::eNotReady);
    EXPECT_EQ(adapter.addDevice(nullptr), QvError::eNullPointer);

    // A descriptor marked by hand comes back once, also for a device not added.
    const auto other = std::make_shared<SocketDescriptor>(9, kTransportUdp);
    adapter.markReadable(other);
    // A second marking with a distinct but equal descriptor does not add a second entry, so the
    // wait returns one.
    adapter.markReadable(std::make_shared<SocketDescriptor>(9, kTransportUdp));
    EXPECT_EQ(adapter.waitReadable({}, 0, ready), QvError::eNoError);
    EXPECT_EQ(ready.size(), 1u);

    ASSERT_EQ(adapter.addDevice(device), QvError::eNoError);
    EXPECT_TRUE(adapter.knows(device->descriptor()));
    adapter.markWritable(device->descriptor());
    // The device is removed after its descriptor was marked writable and before any wait.
    adapter.removeDevice(device);
    EXPECT_FALSE(adapter.knows(device->descriptor()));
    Descriptors writable;
    EXPECT_EQ(adapter.waitWritable(listed, 0, writable), QvError::eNoError);
    EXPECT_TRUE(writable.empty());   // removal forgot the mark and the socket
}

} // namespace
} // namespace comm::io::socket
