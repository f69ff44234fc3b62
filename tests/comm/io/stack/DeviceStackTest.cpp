/*
 * Tests DeviceStack, which moves bytes between a device and the stack linked above it on a thread
 * harness's io schedule. The fixture wraps a scripted device with id 7 in a buffered device that
 * has its own statistics provider, and builds the stack over it. A recording stack sits above, and
 * a recording owner receives the stack's outbound events. Tests open the stack and send an io
 * attach event so it registers with the read and write policies. runOnce then runs one scheduled
 * turn, and scripted reads, readiness flags and queued blocks decide what that turn does.
 */
#include "comm/io/stack/DeviceStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/stack/IoStack.h"
#include "comm/stats/StatsTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/ScriptedDevice.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::stack {
namespace {

using qvtest::RecordingStack;
using qvtest::ScriptedDevice;

// Joins the payload bytes of every packet in order.
std::string bytesOf(const comm::stack::PacketList& packets)
{
    std::string out;
    for (const auto& packet : packets) {
        const std::vector<uint8> payload = qvtest::payloadBytes(*packet);
        out.append(payload.begin(), payload.end());
    }
    return out;
}

// A device stack over a buffered device over a scripted device, on the test
// thread's io schedule, with a recording owner and a recording stack above.
class DeviceStackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        device = std::make_shared<device::BufferedDevice>(
            inner, std::make_shared<stats::DeviceStatsProvider>(7, statsParent), 4, 64);
        ASSERT_EQ(comm::stack::createStack(stack, device), 2000);
        ASSERT_EQ(comm::stack::createStack(owner, u"Owner"), 2000);
        ASSERT_EQ(comm::stack::createStack(above, u"Above"), 2000);
        ASSERT_EQ(comm::stack::linkStacks(above, stack), 2000);
        // The owner named in the stack id is where outbound events land and what outboundTypes
        // reads.
        stack->copyStackId(comm::stack::StackId{owner, {}, 0, 0});
    }
    void TearDown() override
    {
        // Tests that rebuild the fixture call TearDown and SetUp themselves, so the old stack is
        // closed before it is replaced.
        if (stack) stack->close();
    }

    void openAndAttach()
    {
        ASSERT_EQ(stack->open(), 2000);
        // The attach event starts monitoring and schedules tasks, and one turn lets them take
        // effect.
        stack->handleInbound(comm::stack::IoAttachEvent());
        harness.runOnce();
    }
    std::vector<int32> outboundTypes() const
    {
        std::vector<int32> types;
        for (const auto& event : owner->outbound) types.push_back(event.type);
        return types;
    }
    void queueOutput(const std::string& bytes)
    {
        device::DeviceBuffer::Block block;
        ASSERT_EQ(device::copyBlock(reinterpret_cast<const uint8*>(bytes.data()), static_cast<uint32>(bytes.size()),
                                    block),
                  2000);
        // Places bytes straight into the buffered device's output buffer, bypassing the stack
        // above.
        ASSERT_EQ(device->outputBuffer()->append(block), 2000);
    }

    qvtest::ThreadHarness harness;
    std::shared_ptr<comm::stats::IStatsNode> statsParent = std::make_shared<comm::stats::StatsNode<device::DeviceStats>>(
        QvString(u"device"), std::make_shared<device::DeviceStats>());
    std::shared_ptr<ScriptedDevice> inner = std::make_shared<ScriptedDevice>(7);
    std::shared_ptr<device::BufferedDevice> device;
    std::shared_ptr<DeviceStack> stack;
    std::shared_ptr<RecordingStack> owner;
    std::shared_ptr<RecordingStack> above;
};

TEST_F(DeviceStackTest, OpenNeedsADeviceThatOpens)
{
    std::shared_ptr<DeviceStack> without;
    ASSERT_EQ(comm::stack::createStack(without, nullptr), 2000);
    // A stack without a device cannot open and gives 2021.
    EXPECT_EQ(without->open(), 2021);

    inner->openCode = 2010;
    // The device's open failure is returned as is, and no read task is made. The log tag stays
    // empty because no descriptor was taken.
    EXPECT_EQ(stack->open(), 2010);
    EXPECT_FALSE(stack->isOpen());
    EXPECT_EQ(stack->readTask(), nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stack->getLogTag().text())), u"DeviceStack[]");
}

TEST_F(DeviceStackTest, OpenSetsUpTasksAndTheTag)
{
    openAndAttach();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stack->getLogTag().text())), u"DeviceStack[id(7)]");
    EXPECT_TRUE(harness.readPolicy()->isMonitored(inner->descriptor));
    EXPECT_TRUE(harness.writePolicy()->isMonitored(inner->descriptor));
    // The attach event hung a statistics node named after device id 7 under the parent.
    EXPECT_TRUE(statsParent->find(QvString(u"7")) != nullptr) << "the attach event attached the statistics";
    const auto readTask = stack->readTask();
    ASSERT_NE(readTask, nullptr);
    EXPECT_TRUE(readTask->isPending()) << "the device can read";
    EXPECT_EQ(readTask->descriptor(), inner->descriptor);

    stack->handleInbound(comm::stack::IoAttachEvent());
    EXPECT_EQ(stack->readTask(), readTask) << "an attach on an attached stack keeps the tasks";
    // A repeated attach leaves the policy with a single monitor.
    EXPECT_EQ(harness.readPolicy()->monitors, 1);

    stack->handleInbound(comm::stack::IoDetachEvent());
    // Detaching drops and cancels the read task at once. Monitoring and statistics are gone only
    // after the next turn.
    EXPECT_EQ(stack->readTask(), nullptr);
    EXPECT_TRUE(readTask->isCancelled());
    harness.runOnce();
    EXPECT_FALSE(harness.readPolicy()->isMonitored(inner->descriptor));
    EXPECT_TRUE(statsParent->find(QvString(u"7")) == nullptr);
}

TEST_F(DeviceStackTest, ReadOutcomes)
{
    struct Case
    {
        int32 code;
        std::vector<int32> events;
        bool stillScheduled;
        int32 logLevel;
        const char16_t* logged;
    };
    // With 12002 the read stays scheduled and nothing is sent. 12001 sends a shutdown event and
    // logs at level 1. 2010 sends an error event carrying 2010. In both of the latter cases
    // reading stops and the device is no longer readable.
    const std::vector<Case> cases = {
        {12002, {}, true, -1, nullptr},
        {12001, {comm::stack::kShutdownEvent}, false, 1, u"read: input shutdown by peer"},
        {2010, {comm::stack::kErrorEvent}, false, -1, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        // Each case rebuilds the fixture with a fresh scripted device, so reads and events do not
        // carry over.
        TearDown();
        inner = std::make_shared<ScriptedDevice>(7);
        SetUp();
        openAndAttach();
        qvtest::LogCapture log;
        inner->reads.push_back({test.code, ""});
        // allReady makes the policy report every descriptor ready for one turn. It is reset
        // afterwards so later turns do not read again.
        harness.readPolicy()->allReady = true;
        harness.runOnce();
        harness.readPolicy()->allReady = false;
        EXPECT_EQ(inner->readCalls, 1);
        EXPECT_EQ(outboundTypes(), test.events);
        if (test.code == 2010) {
            EXPECT_EQ(owner->outbound.at(0).status, 2010);
        }
        EXPECT_EQ(stack->readTask() != nullptr && stack->readTask()->isPending(), test.stillScheduled);
        EXPECT_EQ(device->isReadable(), test.stillScheduled);
        if (test.logged) {
            EXPECT_EQ(log.count(test.logLevel, test.logged), 1u);
        }
    }
}

TEST_F(DeviceStackTest, BytesMoveUpAndDown)
{
    openAndAttach();
    inner->reads.push_back({2000, "hello"});
    harness.readPolicy()->allReady = true;
    harness.writePolicy()->allReady = true;
    // Two turns are run so the bytes read reach the stack above.
    harness.runOnce();
    harness.runOnce();
    std::string pushed;
    for (const auto& batch : above->pushes) pushed += bytesOf(batch);
    EXPECT_EQ(pushed, "hello");

    above->queue(std::vector<uint8>{'a', 'b'});
    above->queue(std::vector<uint8>{'c'});
    // A notification from above asks the stack to pull and raises the pull-wanted flag.
    stack->handleInbound(comm::stack::NotifyEvent(comm::stack::StackId{}));
    EXPECT_TRUE(stack->isPullWanted());
    harness.runOnce();
    harness.runOnce();
    // Both queued packets, "ab" and "c", were written in one pull.
    EXPECT_EQ(inner->written, "abc");
    EXPECT_TRUE(stack->isPullWanted()) << "the stack above may have more";
    harness.runOnce();
    // The third turn pulls again, finds nothing, and leaves the stack with nothing pending.
    EXPECT_EQ(above->pullCount, 2);
    EXPECT_FALSE(stack->isPullWanted()) << "a pull that found nothing clears the flag";
    EXPECT_TRUE(stack->isDrained());
}

TEST_F(DeviceStackTest, ANotificationRaisedDuringAPullAsksForAnotherPull)
{
    openAndAttach();
    // As a layer above does that finds nothing to send yet and asks to be
    // pulled again in the next turn.
    above->onPull = [this] {
        // Only the first pull raises a notification, so the second pull ends the chain.
        if (above->pullCount == 1) stack->handleInbound(comm::stack::NotifyEvent(comm::stack::StackId{}));
    };
    stack->handleInbound(comm::stack::NotifyEvent(comm::stack::StackId{}));
    harness.runOnce();
    ASSERT_EQ(above->pullCount, 1);
    // The notification raised during the empty pull keeps the flag set and schedules another pull.
    EXPECT_TRUE(stack->isPullWanted()) << "the notification of the empty pull is kept";
    EXPECT_TRUE(stack->pullTask()->isPending());
    above->queue(std::vector<uint8>{'a', 'c', 'k'});
    harness.writePolicy()->allReady = true;
    harness.runOnce();
    harness.runOnce();
    EXPECT_EQ(inner->written, "ack");
    EXPECT_FALSE(stack->isPullWanted()) << "until a pull finds nothing and asks for nothing";
}

TEST_F(DeviceStackTest, PullWaitsForAnEmptyOutputBuffer)
{
    openAndAttach();
    queueOutput("held");
    stack->handleInbound(comm::stack::NotifyEvent(comm::stack::StackId{}));
    EXPECT_TRUE(stack->isPullWanted());
    // Pulling waits while the output buffer holds bytes. The write task runs first, and only after
    // "held" is written does the pull task become pending.
    EXPECT_FALSE(stack->pullTask()->isPending()) << "the output buffer still holds data";
    EXPECT_TRUE(stack->writeTask()->isPending());
    harness.writePolicy()->allReady = true;
    harness.runOnce();
    EXPECT_EQ(inner->written, "held");
    EXPECT_TRUE(stack->pullTask()->isPending());
    harness.runOnce();
    EXPECT_EQ(above->pullCount, 1);
    EXPECT_FALSE(stack->isPullWanted());
}

TEST_F(DeviceStackTest, PriorityDecidesReadsAndWritesPerRun)
{
    struct Case
    {
        int32 priority;
        int32 reads;
        int32 writes;
    };
    // At priority 10 a run makes 5 reads and 3 writes (all queued blocks); at priority 5 it makes
    // 1 of each.
    for (const Case& test : std::vector<Case>{{10, 5, 3}, {5, 1, 1}}) {
        SCOPED_TRACE(test.priority);
        TearDown();
        inner = std::make_shared<ScriptedDevice>(7);
        SetUp();
        std::shared_ptr<IoStack> ioStack;
        ASSERT_EQ(IoStack::create(stack, ioStack), 2000);
        ioStack->setPriority(test.priority);
        // With the io stack as owner, the device stack's limits follow that io stack's priority.
        // The id is pointed back at the recording owner before the fixture is rebuilt.
        stack->copyStackId(comm::stack::StackId{ioStack, {}, 0, 0});
        ASSERT_EQ(stack->open(), 2000);
        // Eight reads are queued, more than either limit, so the read count shows the limit
        // itself.
        for (int i = 0; i < 8; ++i) inner->reads.push_back({2000, "r"});
        for (const char* block : {"a", "b", "c"}) queueOutput(block);
        stack->read();
        EXPECT_EQ(inner->readCalls, test.reads);
        stack->write();
        EXPECT_EQ(inner->writeCalls, test.writes);
        stack->copyStackId(comm::stack::StackId{owner, {}, 0, 0});
    }
}

TEST_F(DeviceStackTest, EventsWhileOpen)
{
    qvtest::LogCapture log;
    // Notifications are ignored until the stack is open.
    stack->handleInbound(comm::stack::NotifyEvent(comm::stack::StackId{}));
    EXPECT_FALSE(stack->isPullWanted()) << "ignored while closed";
    openAndAttach();
    stack->handleInbound(comm::stack::WiredEvent());
    EXPECT_EQ(log.count(2, u"handleInbound: spurious event: 0"), 1u);
    stack->handleOutbound(comm::stack::ShutdownEvent());
    EXPECT_EQ(log.count(2, u"handleOutbound: spurious event: 9"), 1u);
    // A timeout is logged and reported to the owner as an outbound event with status 2024.
    stack->timeout();
    EXPECT_EQ(log.count(2, u"timeout: stack received a timeout"), 1u);
    ASSERT_EQ(owner->outbound.size(), 1u);
    EXPECT_EQ(owner->outbound[0].status, 2024);

    inner->rebindCode = 2010;
    // A failed device rebind is logged at level 3 and reported to the owner with the device's
    // code, 2010.
    stack->handleInbound(comm::stack::RebindEvent(std::make_shared<device::DeviceDescriptor>(8)));
    EXPECT_EQ(log.countStartingWith(3, u"_handleRebind: failed to rebind the device"), 1u);
    ASSERT_EQ(owner->outbound.size(), 2u);
    EXPECT_EQ(owner->outbound[1].status, 2010);

    // An inbound detach closes the stack and its device, logging at level 1.
    stack->handleInbound(comm::stack::DetachEvent(2000));
    EXPECT_EQ(log.count(1, u"close: closing device stack"), 1u);
    EXPECT_FALSE(stack->isOpen());
    EXPECT_FALSE(inner->isOpen());
}

} // namespace
} // namespace comm::io::stack
