/*
 * Drives an io stack through its life with a scripted device below it and a recording stack as its
 * owner. Opening attaches the stack to the test thread's io service under the device's keys, and
 * components are stacked above the device stack. Shutdown, close, errors and rebinds are then
 * checked through the events the components and the owner record and through the keys the io
 * service holds. Time moves only when a test calls runOnce or advances the harness, so each test
 * checks state between the steps that change it.
 */
#include "comm/io/stack/IoStack.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/stats/StatsTree.h"
#include "comm/thread/service/IoStackAccess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/ScriptedDevice.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/comm/TestIoService.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::stack {
namespace {

namespace cs = comm::stack;
using qvtest::TestComponent;

// An event type the io stack routes in neither direction, used to check that such events are
// logged as spurious and reach no component.
class CryptoInfoEvent final : public cs::StackEvent<cs::kCryptoInfoEvent, CryptoInfoEvent>
{
};

// Components start settled. An unsettled one keeps a staged shutdown in kShuttingDown until its
// settle() is called.
std::shared_ptr<TestComponent> makeComponent(bool settled = true)
{
    std::shared_ptr<TestComponent> component;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_EQ(cs::createStack(component), 2000);
    component->settled = settled;
    return component;
}

// An io stack over a device stack over a buffered device over a scripted
// device, attached to the test thread's io service, owned by a recording stack.
class IoStackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        // Key 7 on the scripted device is the key the tests later look the io stack up by.
        auto device = std::make_shared<device::BufferedDevice>(
            inner, std::make_shared<stats::DeviceStatsProvider>(7, statsParent), 4, 64);
        ASSERT_EQ(cs::createStack(deviceStack, device), 2000);
        ASSERT_EQ(IoStack::create(deviceStack, ioStack), 2000);
        ASSERT_EQ(cs::createStack(owner, u"Owner"), 2000);
        // Naming the recording stack as owner lets the tests read the error and shutdown events
        // the io stack sends outward from owner->outbound.
        ioStack->copyStackId(cs::StackId{owner, {}, 0, 0});
    }
    void TearDown() override
    {
        // The io service keeps its own reference to an attached stack, so the stack is closed
        // before the pointer is dropped, since reset alone would not end it. The final runOnce
        // lets work queued by the close run while the harness still exists.
        if (ioStack) ioStack->close();
        ioStack.reset();
        harness.runOnce();
    }

    void openStack()
    {
        ASSERT_EQ(ioStack->open(), 2000);
        harness.runOnce();
    }
    std::shared_ptr<IoStack> filedUnder(int64 id) const
    {
        std::shared_ptr<IoStack> found;
        comm::thread::service::findIoStack(std::make_shared<device::DeviceDescriptor>(id), found);
        return found;
    }

    std::shared_ptr<qvtest::TestIoService> ioService = std::make_shared<qvtest::TestIoService>();
    qvtest::ThreadHarness harness{1000000, {nullptr, nullptr, ioService}};
    std::shared_ptr<comm::stats::IStatsNode> statsParent = std::make_shared<comm::stats::StatsNode<device::DeviceStats>>(
        QvString(u"device"), std::make_shared<device::DeviceStats>());
    std::shared_ptr<qvtest::ScriptedDevice> inner = std::make_shared<qvtest::ScriptedDevice>(7);
    std::shared_ptr<DeviceStack> deviceStack;
    std::shared_ptr<IoStack> ioStack;
    std::shared_ptr<qvtest::RecordingStack> owner;
};

TEST_F(IoStackTest, PriorityIsClamped)
{
    // A new stack has priority 5, and setPriority clamps into 1..10: 0 and -3 store 1, 50 stores
    // 10, and 7 is kept.
    EXPECT_EQ(ioStack->getPriority(), 5);
    for (const auto& [given, stored] : std::vector<std::pair<int32, int32>>{{0, 1}, {50, 10}, {7, 7}, {-3, 1}}) {
        ioStack->setPriority(given);
        EXPECT_EQ(ioStack->getPriority(), stored) << given;
    }
}

TEST_F(IoStackTest, OpenAttachesUnderTheDeviceKeys)
{
    openStack();
    EXPECT_EQ(ioStack->getState(), IoStack::kActive);
    EXPECT_TRUE(ioStack->isOpen());
    // After open the stack is filed under key 7, owns the device stack, and the device stack has a
    // read task.
    EXPECT_EQ(filedUnder(7), ioStack);
    EXPECT_EQ(deviceStack->getStackId().owner.lock(), ioStack);
    EXPECT_NE(deviceStack->readTask(), nullptr);
    cs::StackPtr top;
    ioStack->getTop(top);
    // With no components the device stack itself is the top.
    EXPECT_EQ(top, deviceStack);
    // A second open returns 2000 but only attaches again, so the scripted device still counts one
    // open.
    EXPECT_EQ(ioStack->open(), 2000) << "open again only attaches again";
    EXPECT_EQ(inner->opens, 1);
}

TEST_F(IoStackTest, OpenWhileShuttingDownLeavesTheDeviceAlone)
{
    openStack();
    auto busy = makeComponent(false);
    ASSERT_EQ(ioStack->addComponent(busy), 2000);
    ioStack->handleInbound(cs::ShutdownEvent());
    ASSERT_EQ(ioStack->getState(), IoStack::kShuttingDown);
    // The unsettled component holds the shutdown, so open answers 2021 without opening the device
    // again.
    EXPECT_EQ(ioStack->open(), 2021);
    EXPECT_EQ(inner->opens, 1);
}

TEST_F(IoStackTest, ComponentsAndEventFanOut)
{
    qvtest::LogCapture log;
    openStack();
    // A null component is refused with 2002 and nothing is added.
    EXPECT_EQ(ioStack->addComponent(nullptr), 2002);
    EXPECT_EQ(ioStack->componentCount(), 0u);

    auto bottom = makeComponent();
    auto top = makeComponent();
    ASSERT_EQ(ioStack->addComponent(bottom), 2000);
    ASSERT_EQ(ioStack->addComponent(top), 2000);
    EXPECT_EQ(top->getStackId().owner.lock(), ioStack);
    // The lower component hears one add event for itself and one for the component stacked above
    // it, and the device stack logs nothing for either.
    EXPECT_EQ(bottom->inboundTypes(), (std::vector<int32>{cs::kComponentAddedEvent, cs::kComponentAddedEvent}));
    EXPECT_EQ(log.count(2, u"handleInbound: spurious event: 6"), 0u) << "the device never hears of components";
    EXPECT_TRUE(deviceStack->isPullWanted()) << "the device looks for data after an add";

    const std::size_t heard = top->inbound.size();
    // A NotifyEvent goes to the device stack only, so the top component's count does not change.
    ioStack->handleInbound(cs::NotifyEvent(cs::StackId{}));
    EXPECT_EQ(top->inbound.size(), heard) << "a NotifyEvent reaches only the device";

    // An unrouted event type is logged at level 2 as spurious in each direction and dropped.
    ioStack->handleInbound(CryptoInfoEvent());
    EXPECT_EQ(log.count(2, u"handleInbound: spurious event: 7"), 1u);
    EXPECT_EQ(top->inbound.size(), heard);
    ioStack->handleOutbound(CryptoInfoEvent());
    EXPECT_EQ(log.count(2, u"handleOutbound: spurious event: 7"), 1u);

    // removeTop takes off the last component added and clears its owner, leaving the bottom one.
    ioStack->removeTop();
    EXPECT_EQ(ioStack->componentCount(), 1u);
    EXPECT_TRUE(top->getStackId().owner.expired());
}

TEST_F(IoStackTest, SecondCloseBroadcastsNothing)
{
    openStack();
    auto component = makeComponent();
    ASSERT_EQ(ioStack->addComponent(component), 2000);
    // closeWith moves the stack to kClosed and passes its status, here 2010, to each component in
    // a kDetachEvent.
    EXPECT_EQ(ioStack->closeWith(2010), 2000);
    EXPECT_EQ(ioStack->getState(), IoStack::kClosed);
    ASSERT_EQ(component->inbound.back().type, cs::kDetachEvent);
    EXPECT_EQ(component->inbound.back().status, 2010);
    const std::size_t heard = component->inbound.size();
    // A close on a closed stack still answers 2000 but sends no second detach.
    EXPECT_EQ(ioStack->closeWith(2000), 2000);
    EXPECT_EQ(component->inbound.size(), heard);
    EXPECT_EQ(ioStack->forward(std::make_shared<QvMemStore>()), 2021);
    EXPECT_FALSE(inner->isOpen());
}

TEST_F(IoStackTest, DeviceErrorClosesAndTheCleanupReleasesLater)
{
    openStack();
    const std::weak_ptr<IoStack> watched = ioStack;
    // After this reset, the io service's reference is the only one keeping the stack alive.
    ioStack.reset();
    ASSERT_FALSE(watched.expired()) << "the io service holds it";
    // The scripted read fails with 2010 and every descriptor is marked ready, so one pass of the
    // loop runs the read task into the error.
    inner->reads.push_back({2010, ""});
    harness.readPolicy()->allReady = true;
    harness.runOnce();
    // The error closes the stack, records 2010 as its first error, detaches it and sends the owner
    // one kErrorEvent. The stack still outlives the pass that closed it.
    ASSERT_FALSE(watched.expired()) << "not released during the close";
    EXPECT_EQ(watched.lock()->getState(), IoStack::kClosed);
    EXPECT_EQ(watched.lock()->firstError(), 2010);
    EXPECT_TRUE(ioService->stacks.empty());
    ASSERT_EQ(owner->outbound.size(), 1u);
    EXPECT_EQ(owner->outbound[0].type, cs::kErrorEvent);
    EXPECT_EQ(owner->outbound[0].status, 2010);
    // The timed schedule takes a task due now for the next microsecond.
    harness.advanceMilliseconds(1);
    EXPECT_TRUE(watched.expired()) << "the cleanup task let it go";
}

TEST_F(IoStackTest, FailedAttachBecomesAnError)
{
    qvtest::LogCapture log;
    ioService->registerCode = 2010;
    // With registration refused with 2010, open returns that code, logs at level 3, closes the
    // stack and reports the failure to the owner.
    EXPECT_EQ(ioStack->open(), 2010);
    EXPECT_EQ(log.countStartingWith(3, u"attach: failed to attach the io-stack"), 1u);
    EXPECT_EQ(ioStack->getState(), IoStack::kClosed);
    ASSERT_EQ(owner->outbound.size(), 1u);
    EXPECT_EQ(owner->outbound[0].status, 2010);
}

TEST_F(IoStackTest, StagedShutdownGoesTopDown)
{
    openStack();
    auto bottom = makeComponent(false);
    auto top = makeComponent(false);
    ASSERT_EQ(ioStack->addComponent(bottom), 2000);
    ASSERT_EQ(ioStack->addComponent(top), 2000);

    ioStack->handleInbound(cs::ShutdownEvent());
    EXPECT_EQ(ioStack->getState(), IoStack::kShuttingDown);
    // Shutdown reaches the top component first. The bottom one hears it only after the top
    // settles.
    EXPECT_EQ(top->inboundTypes().back(), cs::kShutdownEvent);
    EXPECT_NE(bottom->inboundTypes().back(), cs::kShutdownEvent) << "the top is still busy";

    top->settle();
    EXPECT_EQ(ioStack->getState(), IoStack::kShuttingDown);
    EXPECT_EQ(bottom->inboundTypes().back(), cs::kShutdownEvent);

    std::shared_ptr<QvMemStore> input;
    ASSERT_EQ(device::copyBlock(reinterpret_cast<const uint8*>("x"), 1, input), 2000);
    // A byte held in the device stack keeps the shutdown open after both components settle, until
    // a pass of the loop drains it.
    deviceStack->forward(input);
    bottom->settle();
    EXPECT_EQ(ioStack->getState(), IoStack::kShuttingDown) << "the device still holds input";
    harness.runOnce();
    EXPECT_EQ(ioStack->getState(), IoStack::kClosed) << "drained: the device shut down, then the stack closed";
    EXPECT_EQ(top->inbound.back().type, cs::kDetachEvent);
    EXPECT_EQ(top->inbound.back().status, 2000);
}

TEST_F(IoStackTest, WatchdogClosesAStuckShutdown)
{
    qvtest::LogCapture log;
    openStack();
    auto busy = makeComponent(false);
    ASSERT_EQ(ioStack->addComponent(busy), 2000);
    ioStack->handleOutbound(cs::ShutdownEvent());
    ASSERT_EQ(owner->outbound.size(), 1u) << "an outbound shutdown goes on to the owner";
    // The busy component never settles, so the watchdog closes the stack at 20 seconds, not at 19,
    // and detaches the component with status 2024.
    harness.advanceSeconds(19);
    EXPECT_EQ(ioStack->getState(), IoStack::kShuttingDown);
    harness.advanceSeconds(1);
    EXPECT_EQ(ioStack->getState(), IoStack::kClosed);
    EXPECT_EQ(log.count(3, u"timeout: shutdown timed out after 20 seconds, terminating io-stack"), 1u);
    EXPECT_EQ(busy->inbound.back().status, 2024);
}

TEST_F(IoStackTest, RebindFilesTheStackUnderTheNewKeys)
{
    openStack();
    // A rebind unregisters the stack once and files it again under key 8, leaving it active.
    ioStack->handleInbound(cs::RebindEvent(std::make_shared<device::DeviceDescriptor>(8)));
    EXPECT_EQ(ioService->unregistrations, 1);
    EXPECT_EQ(filedUnder(7), nullptr);
    EXPECT_EQ(filedUnder(8), ioStack);
    EXPECT_EQ(ioStack->getState(), IoStack::kActive);
    harness.runOnce();
    // After one pass the read tasks watch the scripted device's descriptor and nothing else.
    EXPECT_TRUE(harness.readPolicy()->isMonitored(inner->descriptor)) << "the tasks watch the new descriptor";
    EXPECT_EQ(harness.readPolicy()->monitored.size(), 1u);

    // When the device's rebind fails with 2010, the stack closes with that error and is not
    // registered again. Registrations stay at two: the open and the first rebind.
    inner->rebindCode = 2010;
    ioStack->handleInbound(cs::RebindEvent(std::make_shared<device::DeviceDescriptor>(9)));
    EXPECT_EQ(ioStack->getState(), IoStack::kClosed);
    EXPECT_EQ(ioStack->firstError(), 2010);
    EXPECT_TRUE(ioService->stacks.empty()) << "not attached again after the error";
    EXPECT_EQ(ioService->registrations, 2);
}

TEST_F(IoStackTest, IoServiceAccess)
{
    // An extra device key files the same stack under both 7 and 70.
    inner->extraKeys.push_back(std::make_shared<device::DeviceDescriptor>(70));
    ASSERT_EQ(ioStack->open(), 2000);
    EXPECT_EQ(filedUnder(7), ioStack);
    EXPECT_EQ(filedUnder(70), ioStack);
    // detachIoStack removes every key, after which a lookup answers 2008.
    EXPECT_EQ(comm::thread::service::detachIoStack(ioStack), 2000);
    EXPECT_EQ(filedUnder(7), nullptr);
    EXPECT_EQ(filedUnder(70), nullptr);
    std::shared_ptr<IoStack> found;
    EXPECT_EQ(comm::thread::service::findIoStack(std::make_shared<device::DeviceDescriptor>(7), found), 2008);

    // A registration code of 1001 comes back from attachIoStack as 2000, while 2010 is passed
    // through unchanged.
    ioService->registerCode = 1001;
    EXPECT_EQ(comm::thread::service::attachIoStack(ioStack), 2000) << "a success is answered 2000";
    ioService->registerCode = 2010;
    EXPECT_EQ(comm::thread::service::attachIoStack(ioStack), 2010);

    std::vector<int32> elsewhere;
    // On a thread with no io service, attach, detach and find each answer 2007.
    std::thread other([&] {
        std::shared_ptr<IoStack> none;
        elsewhere = {comm::thread::service::attachIoStack(ioStack), comm::thread::service::detachIoStack(ioStack),
                     comm::thread::service::findIoStack(std::make_shared<device::DeviceDescriptor>(7), none)};
    });
    other.join();
    EXPECT_EQ(elsewhere, (std::vector<int32>{2007, 2007, 2007})) << "a thread without an io service";
}

} // namespace
} // namespace comm::io::stack
