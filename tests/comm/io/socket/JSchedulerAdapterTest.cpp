#include <gtest/gtest.h>

#include "comm/io/socket/JSchedulerAdapter.h"
#include "comm/io/socket/SocketDescriptor.h"
#include "platform/net/SocketCalls.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace comm::io::socket {
namespace {

using sockets::jscheduler::ISocketEvent;
using sockets::jscheduler::JSocket;

// A device over one end of a loopback pair whose listener marks readiness in the
// adapter, as the socket adapter does.
class LoopbackDevice final : public ISocketDevice, public ISocketEvent
{
public:
    LoopbackDevice(JSchedulerAdapter& adapter, int64 id, platform::net::Socket handle)
        : _adapter(adapter),
          _descriptor(std::make_shared<SocketDescriptor>(id, kTransportTcp)),
          _socket(std::make_shared<sockets::jscheduler::test::HandleSocket>(handle))
    {
    }

    device::DescriptorPtr descriptor() const override { return _descriptor; }
    std::shared_ptr<JSocket> socket() const override { return _socket; }
    std::shared_ptr<ISocketEvent> socketListener() const override { return _self.lock(); }

    void onSocketEvent(const std::shared_ptr<JSocket>&, uint32 readiness) override
    {
        if (readiness & (kReadable | kError))
            _adapter.markReadable(_descriptor);
        if (readiness & (kWritable | kError))
            _adapter.markWritable(_descriptor);
    }

    static std::shared_ptr<LoopbackDevice> make(JSchedulerAdapter& adapter, int64 id, platform::net::Socket handle)
    {
        auto device = std::make_shared<LoopbackDevice>(adapter, id, handle);
        device->_self = device;
        return device;
    }

private:
    JSchedulerAdapter& _adapter;
    device::DescriptorPtr _descriptor;
    std::shared_ptr<JSocket> _socket;
    std::weak_ptr<LoopbackDevice> _self;
};

class JSchedulerAdapterTest : public ::testing::Test
{
protected:
    std::shared_ptr<sockets::jscheduler::JScheduler> scheduler = std::make_shared<sockets::jscheduler::JScheduler>();
    JSchedulerAdapter adapter{scheduler};
    platform::net::nettest::ConnectedPair pair = platform::net::nettest::connectLoopbackPair();
    std::shared_ptr<LoopbackDevice> device = LoopbackDevice::make(adapter, 1, pair.client.get());
    Descriptors listed{device->descriptor()};
};

TEST_F(JSchedulerAdapterTest, ReadyDescriptorsComeBackFromOneWaitOnly)
{
    ASSERT_EQ(adapter.addDevice(device), QvError::eNoError);

    Descriptors ready;
    EXPECT_EQ(adapter.waitReadable(listed, 20, ready), QvError::eNoError);
    EXPECT_TRUE(ready.empty());   // nothing sent yet

    const char byte = 'x';
    ASSERT_EQ(platform::net::sendSocket(pair.server.get(), &byte, 1), 1);
    EXPECT_EQ(adapter.waitReadable(listed, 5000, ready), QvError::eNoError);
    ASSERT_EQ(ready.size(), 1u);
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
    adapter.markReadable(std::make_shared<SocketDescriptor>(9, kTransportUdp));
    EXPECT_EQ(adapter.waitReadable({}, 0, ready), QvError::eNoError);
    EXPECT_EQ(ready.size(), 1u);

    ASSERT_EQ(adapter.addDevice(device), QvError::eNoError);
    EXPECT_TRUE(adapter.knows(device->descriptor()));
    adapter.markWritable(device->descriptor());
    adapter.removeDevice(device);
    EXPECT_FALSE(adapter.knows(device->descriptor()));
    Descriptors writable;
    EXPECT_EQ(adapter.waitWritable(listed, 0, writable), QvError::eNoError);
    EXPECT_TRUE(writable.empty());   // removal forgot the mark and the socket
}

} // namespace
} // namespace comm::io::socket
