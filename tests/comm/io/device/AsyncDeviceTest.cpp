/*
 * Checks DataOperation's completion rules, and AsyncDeviceAdapter reads and writes over a scripted
 * channel. ScriptedChannel keeps every posted operation so the test can complete it, sometimes
 * from a separate thread through completeOnOtherThread. AsyncReadTest opens the adapter, takes its
 * descriptor and schedules a monitor read task, so the harness read policy is notified when an
 * operation completes. While an operation is pending, read and write return 12002; once it
 * completes they return 2000 and move the writer or reader on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comm/io/async/AsyncDeviceAdapter.h"
#include "comm/io/async/DataOperation.h"
#include "comm/io/schedule/IoTasks.h"
#include "comm/schedule/service/SchedulingService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::async {
namespace {

class CountingNotifiable : public notify::INotifiable
{
public:
    void notify() override { ++count; }
    std::atomic<int32> count{0};
};

// An asynchronous channel whose operations the test completes.
class ScriptedChannel : public IAsyncChannel
{
public:
    // This matches the descriptor id that SetUp checks.
    int64 id() const override { return 11; }
    bool isOpen() const override { return opened; }
    // The comma operator sets the flag and then returns 2000.
    int32 open() override { return opened = true, 2000; }
    int32 close() override { return opened = false, 2000; }
    int32 postRead(const std::shared_ptr<DataOperation>& operation) override { return reads.push_back(operation), 2000; }
    int32 postWrite(const std::shared_ptr<DataOperation>& operation) override
    {
        return writes.push_back(operation), 2000;
    }
    int32 shutdownRead() override { return 2000; }
    int32 shutdownWrite() override { return 2000; }

    bool opened = false;
    std::vector<std::shared_ptr<DataOperation>> reads;
    std::vector<std::shared_ptr<DataOperation>> writes;
};

// Completes the operation on a thread of its own, as a provider would.
void completeOnOtherThread(const std::shared_ptr<DataOperation>& operation, const std::string& bytes, int32 failure)
{
    // The lambda captures by reference, so the join before returning keeps operation and bytes
    // valid. It also makes sure the completion has happened when the function returns.
    std::thread provider([&] {
        // Any status other than 2000 fails the operation with that code instead of writing bytes.
        if (failure != 2000) {
            operation->fail(failure);
            return;
        }
        QvMemWriter writer = operation->writer();
        writer.writeBytes(bytes.data(), static_cast<uint32>(bytes.size()));
        operation->complete(static_cast<uint32>(bytes.size()));
    });
    provider.join();
}

TEST(DataOperationTest, CompletesOnceAndNotifiesOnce)
{
    auto notifiable = std::make_shared<CountingNotifiable>();
    DataOperation operation(std::make_shared<QvMemBlock>(), 0);
    // A null notifiable gives 2005, the first real one gives 2000, and setting it again gives
    // 2009. Before any completion, result() is 2013.
    EXPECT_EQ(operation.setNotifiable(nullptr), 2005);
    EXPECT_EQ(operation.setNotifiable(notifiable), 2000);
    EXPECT_EQ(operation.setNotifiable(notifiable), 2009);
    EXPECT_EQ(operation.result(), 2013);
    EXPECT_FALSE(operation.isComplete());

    std::vector<int32> answers(2);
    std::thread first([&] { answers[0] = operation.complete(5); });
    std::thread second([&] { answers[1] = operation.complete(9); });
    first.join();
    second.join();
    // Only one of the two racing completions takes effect, so one call returns 2000 and the other
    // 2035. The byte count is whichever of 5 or 9 won, and the notifiable fires once.
    EXPECT_EQ(answers[0] + answers[1], 2000 + 2035) << "exactly one completion is taken";
    EXPECT_EQ(notifiable->count.load(), 1);
    EXPECT_EQ(operation.result(), 2000);
    EXPECT_TRUE(operation.bytesTransferred() == 5 || operation.bytesTransferred() == 9);
    // An operation that has already completed cannot be cancelled and answers 2035.
    EXPECT_EQ(operation.cancel(), 2035);

    DataOperation cancelled(std::make_shared<QvMemBlock>(), 0);
    // Cancelling a fresh operation works. Its result becomes 2028 and no bytes are recorded.
    EXPECT_EQ(cancelled.cancel(), 2000);
    EXPECT_EQ(cancelled.result(), 2028);
    EXPECT_EQ(cancelled.bytesTransferred(), 0u);
}

TEST(AsyncDeviceAdapterTest, ProviderIsDisabled)
{
    qvtest::ThreadHarness harness;
    ASSERT_TRUE(harness.ready());
    qvtest::LogCapture log;
    // This adapter has a specification but no channel. open() gives 2018 and logs one failure line
    // at level 3.
    AsyncDeviceAdapter device(std::make_shared<ChannelSpecification>());
    EXPECT_EQ(device.open(), 2018);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(log.countStartingWith(3, u"_openDevice: failed to open an asynchronous channel"), 1u);
    AsyncDeviceAdapter unspecified(nullptr);
    EXPECT_EQ(unspecified.open(), 2007) << "no channel, no descriptor";
}

class AsyncReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        ASSERT_EQ(device->open(), 2000);
        ASSERT_TRUE(device->isOpen());
        device->copyDescriptor(descriptor);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->id(), 11);
        // The read schedule watches the device, so a notify task reaches its policy.
        auto monitor = std::make_shared<schedule::ReadTask>(schedule::kMonitorTask, std::weak_ptr<schedule::IDeviceDriver>(),
                                                            descriptor);
        // This monitor task is what lets a completed operation's notification reach
        // harness.readPolicy().
        ASSERT_EQ(comm::schedule::service::scheduleTask(monitor), 2000);
        harness.runOnce();
    }

    qvtest::ThreadHarness harness;
    std::shared_ptr<ScriptedChannel> channel = std::make_shared<ScriptedChannel>();
    std::shared_ptr<AsyncDeviceAdapter> device =
        std::make_shared<AsyncDeviceAdapter>(std::make_shared<ChannelSpecification>(), channel);
    device::DescriptorPtr descriptor;
    std::shared_ptr<QvMemBlock> block = std::make_shared<QvMemBlock>();
};

TEST_F(AsyncReadTest, CompletionNotifiesTheScheduleAndAdvancesTheWriter)
{
    QvMemWriter writer(block, 0, 16);
    // The first read posts an operation and returns 12002. A second read while it is pending posts
    // nothing new.
    EXPECT_EQ(device->read(writer), 12002);
    ASSERT_EQ(channel->reads.size(), 1u);
    EXPECT_EQ(device->read(writer), 12002) << "still running";
    EXPECT_EQ(channel->reads.size(), 1u) << "one operation at a time";

    completeOnOtherThread(channel->reads[0], "hello", 2000);
    // One harness turn delivers the completion to the read policy, which records the descriptor
    // once.
    harness.runOnce();
    ASSERT_EQ(harness.readPolicy()->notified.size(), 1u);
    EXPECT_EQ(harness.readPolicy()->notified[0], descriptor);

    // The completed read copies the five bytes and advances the writer to 5. The next read starts
    // a new operation.
    EXPECT_EQ(device->read(writer), 2000);
    EXPECT_EQ(writer.getPosition(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->getData()), 5), "hello");
    EXPECT_EQ(device->read(writer), 12002) << "the next read posts a new operation";
    EXPECT_EQ(channel->reads.size(), 2u);
}

TEST_F(AsyncReadTest, FailedCompletionClosesTheReadDirection)
{
    qvtest::LogCapture log;
    QvMemWriter writer(block, 0, 16);
    ASSERT_EQ(device->read(writer), 12002);
    // A failure code of 2010 comes back from the next read. It is logged at level 2 and closes the
    // read direction, so later reads answer 12001 while the device stays open.
    completeOnOtherThread(channel->reads[0], "", 2010);
    EXPECT_EQ(device->read(writer), 2010);
    EXPECT_EQ(log.countStartingWith(2, u"read: pending operation failed"), 1u);
    EXPECT_EQ(device->readState(), device::AbstractIoDevice::kClosed);
    EXPECT_EQ(device->read(writer), 12001);
    EXPECT_TRUE(device->isOpen()) << "the write direction still works";
}

TEST_F(AsyncReadTest, WriteSendsFromTheReader)
{
    std::shared_ptr<QvMemBlock> out = std::make_shared<QvMemBlock>("abcdef", 6);
    QvMemReader reader(out, 1);
    EXPECT_EQ(device->write(reader), 12002);
    ASSERT_EQ(channel->writes.size(), 1u);
    // The test completes the write directly, on its own thread, with three bytes.
    channel->writes[0]->complete(3);
    EXPECT_EQ(device->write(reader), 2000);
    EXPECT_EQ(reader.getPosition(), 3u) << "three bytes past the window start";
    // Closing the adapter closes the channel too.
    EXPECT_EQ(device->close(), 2000);
    EXPECT_FALSE(channel->opened);
}

} // namespace
} // namespace comm::io::async
