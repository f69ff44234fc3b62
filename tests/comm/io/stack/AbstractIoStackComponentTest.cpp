/*
 * Drives AbstractIoStackComponent through a minimal subclass whose createInner builds a recording
 * stack, or fails on demand, against an io stack double and a recording owner. The fixture makes
 * an end-of-connection action that counts its runs and gives the component id 77, value 5 and
 * priority 4. It also sets the component's stack id to the owner with path {9}, which children
 * extend. Tests cover priority clamping and delegation, wiring on open, detach and shutdown,
 * posting the end of connection once, and logging spurious events. The harness runs posted tasks
 * only when advanced.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/io/stack/AbstractIoStackComponent.h"
#include "comm/schedule/task/FunctionAction.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/IoStackDouble.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/ThreadHarness.h"

using namespace comm::io::stack;
using comm::stack::StackPtr;
using qvtest::IoStackDouble;
using qvtest::RecordingStack;

namespace abstract_io_stack_component_test {

// The using declarations expose protected members so tests can call them directly.
class TestComponent final : public AbstractIoStackComponent
{
public:
    using AbstractIoStackComponent::AbstractIoStackComponent;
    using AbstractIoStackComponent::addChild;
    using AbstractIoStackComponent::detach;
    using AbstractIoStackComponent::inner;
    using AbstractIoStackComponent::setDefaultChild;

    int32 createInner(StackPtr& out) override
    {
        ++innersMade;
        // The failure code is what open returns, as AFailedWireupDetaches shows.
        if (failInner) return 2004;
        std::shared_ptr<RecordingStack> made;
        comm::stack::createStack(made, u"Inner");
        // Kept so tests can inspect the stack that was wired above the io stack.
        lastInner = made;
        out = made;
        return 2000;
    }

    int innersMade = 0;
    bool failInner = false;
    std::shared_ptr<RecordingStack> lastInner;
};

class AbstractIoStackComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        // The action counts a run each time the component posts it and reports 2000.
        ASSERT_EQ(comm::schedule::task::FunctionAction::create(
                      [this] {
                          ++endings;
                          return 2000;
                      },
                      endOfConnection),
                  2000);
        ComponentSettings settings;
        settings.componentId = 77;
        settings.value = 5;
        settings.priority = 4;
        settings.endOfConnection = endOfConnection;
        ASSERT_EQ(comm::stack::createStack(component, u"Component", settings), 2000);
        comm::stack::createStack(ioStack);
        comm::stack::createStack(owner, u"Owner");
        comm::stack::StackId id;
        id.owner = owner;
        id.path = {9};
        component->copyStackId(id);
    }

    std::shared_ptr<RecordingStack> makeChild()
    {
        std::shared_ptr<RecordingStack> child;
        comm::stack::createStack(child, u"Child");
        return child;
    }

    qvtest::ThreadHarness harness;
    int endings = 0;
    std::shared_ptr<comm::schedule::task::FunctionAction> endOfConnection;
    std::shared_ptr<TestComponent> component;
    std::shared_ptr<IoStackDouble> ioStack;
    std::shared_ptr<RecordingStack> owner;
};

TEST_F(AbstractIoStackComponentTest, PriorityIsClampedAndFollowsTheIoStack)
{
    struct Case
    {
        int32 set;
        int32 stored;
    };
    // Priorities are clamped to 1..10: 0 becomes 1, 25 becomes 10, and 7 is kept.
    for (const Case c : {Case{0, 1}, Case{25, 10}, Case{7, 7}}) {
        component->setPriority(c.set);
        EXPECT_EQ(component->getPriority(), c.stored) << c.set;
    }
    ASSERT_EQ(component->attach(ioStack), 2000);
    EXPECT_EQ(ioStack->registrations, 1);
    // The loop left the priority at 7, and attaching registers once with that value.
    EXPECT_EQ(ioStack->priority, 7) << "registered with the priority";
    component->setPriority(3);
    EXPECT_EQ(ioStack->priority, 3);
    ioStack->priority = 8;
    // While attached, getPriority reads the io stack's value and setPriority writes through to it.
    EXPECT_EQ(component->getPriority(), 8) << "the io stack's while attached";
    EXPECT_EQ(component->getComponentId(), 77u);
    EXPECT_EQ(component->getValue(), 5u);
}

TEST_F(AbstractIoStackComponentTest, WiresTheInnerChainAndItsChildren)
{
    const auto before = makeChild();
    // Wiring needs an attached io stack first.
    EXPECT_EQ(component->wireup(), 2008) << "no io stack";
    ASSERT_EQ(component->addChild(3, before), 2000);
    // A second child at id 3 gives 2009 and a null child gives 2002; setDefaultChild uses the same
    // codes.
    EXPECT_EQ(component->addChild(3, makeChild()), 2009);
    EXPECT_EQ(component->addChild(4, nullptr), 2002);
    EXPECT_TRUE(before->inbound.empty()) << "recorded only";

    // Opening attaches and wires. The inner stack goes above the io stack, each recorded child is
    // linked at its id and sent a wired event, and children get the component path extended by
    // their id, so {9, 3}.
    ASSERT_EQ(component->open(ioStack), 2000);
    ASSERT_TRUE(component->isWired());
    const auto inner = component->lastInner;
    EXPECT_EQ(ioStack->getTarget()->getStack(), inner) << "the inner stack sits above the io stack";
    EXPECT_EQ(component->getIoTarget(), ioStack->getTarget());
    EXPECT_EQ(inner->getLink(3)->getStack(), before);
    ASSERT_EQ(before->inbound.size(), 1u);
    EXPECT_EQ(before->inbound[0].type, comm::stack::kWiredEvent);
    EXPECT_EQ(inner->inbound[0].type, comm::stack::kWiredEvent);
    EXPECT_EQ(before->getStackId().path, (std::vector<int64>{9, 3}));
    EXPECT_EQ(before->getStackId().owner.lock(), component);
    // The inner stack keeps the component's own path without extension.
    EXPECT_EQ(inner->getStackId().path, std::vector<int64>{9});
    EXPECT_EQ(ioStack->getStackId().owner.lock(), component);

    StackPtr found;
    EXPECT_EQ(component->findChild(3, found), 2000);
    EXPECT_EQ(found, before);
    // A missing child id gives 2008.
    EXPECT_EQ(component->findChild(5, found), 2008);

    const auto later = makeChild();
    ASSERT_EQ(component->addChild(6, later), 2000);
    EXPECT_EQ(inner->getLink(6)->getStack(), later) << "linked at once when wired";

    // A second wireup is refused with 2009 and makes no new inner stack.
    EXPECT_EQ(component->wireup(), 2009);
    EXPECT_EQ(component->innersMade, 1);
    EXPECT_EQ(ioStack->getTarget()->getStack(), inner) << "the first wiring stays";
}

TEST_F(AbstractIoStackComponentTest, TheDefaultChildIsTheInnerStacksTarget)
{
    const auto fallback = makeChild();
    ASSERT_EQ(component->setDefaultChild(fallback), 2000);
    EXPECT_EQ(component->setDefaultChild(makeChild()), 2009);
    EXPECT_EQ(component->setDefaultChild(nullptr), 2002);
    ASSERT_EQ(component->open(ioStack), 2000);
    // The default child becomes the inner stack's target and takes the unextended path {9}.
    // Detaching unlinks it again.
    EXPECT_EQ(component->lastInner->getTarget()->getStack(), fallback);
    EXPECT_EQ(fallback->getStackId().path, std::vector<int64>{9});
    EXPECT_EQ(fallback->inbound.back().type, comm::stack::kWiredEvent);
    component->detach();
    EXPECT_EQ(component->lastInner->getTarget(), nullptr);
}

TEST_F(AbstractIoStackComponentTest, AFailedWireupDetaches)
{
    qvtest::LogCapture log;
    component->failInner = true;
    // The failing createInner code is passed out of open, the component ends detached, and one
    // level-3 log line is written.
    EXPECT_EQ(component->open(ioStack), 2004);
    EXPECT_FALSE(component->isWired());
    EXPECT_EQ(component->getIoStack(), nullptr);
    EXPECT_EQ(log.countStartingWith(3, u"wireup: failed to wire-in the io-stack"), 1u);
}

TEST_F(AbstractIoStackComponentTest, DetachTellsTheIoStackHowItEnded)
{
    struct Case
    {
        bool shutdown;
        int32 type;
    };
    // A plain detach sends a detach event to the io stack, and a shutdown detach sends a shutdown
    // event. Either way the inner stack gets a detach event with status 2000.
    for (const Case c : {Case{false, comm::stack::kDetachEvent}, Case{true, comm::stack::kShutdownEvent}}) {
        ioStack->inbound.clear();
        ASSERT_EQ(component->open(ioStack), 2000);
        const auto inner = component->lastInner;
        EXPECT_EQ(component->detach(c.shutdown), 2000);
        ASSERT_FALSE(ioStack->inbound.empty());
        EXPECT_EQ(ioStack->inbound.back().type, c.type);
        EXPECT_EQ(inner->inbound.back().type, comm::stack::kDetachEvent);
        EXPECT_EQ(inner->inbound.back().status, 2000);
        EXPECT_EQ(ioStack->getTarget(), nullptr) << "unlinked";
        EXPECT_TRUE(ioStack->getStackId().owner.expired());
        EXPECT_FALSE(component->isWired());
    }
    ASSERT_EQ(component->open(ioStack), 2000) << "wired again after a detach";
    // shutdownIfWired acts here because the open just above rewired the component.
    component->shutdownIfWired();
    EXPECT_EQ(ioStack->inbound.back().type, comm::stack::kShutdownEvent);
}

TEST_F(AbstractIoStackComponentTest, ErrorsPostTheEndOfConnectionOnceWhenWired)
{
    // An error before any wiring posts nothing.
    component->handleOutbound(comm::stack::ErrorEvent(2010));
    harness.advanceMilliseconds(1);
    EXPECT_EQ(endings, 0) << "not wired: nothing posted";

    ASSERT_EQ(component->open(ioStack), 2000);
    // The first error unwires the component, so the second finds it unwired and the action runs
    // only once.
    component->handleOutbound(comm::stack::ErrorEvent(2010));
    component->handleOutbound(comm::stack::ErrorEvent(2010));
    EXPECT_FALSE(component->isWired());
    harness.advanceMilliseconds(1);
    harness.advanceMilliseconds(1);
    EXPECT_EQ(endings, 1);

    ASSERT_EQ(component->open(ioStack), 2000);
    // An outbound shutdown is forwarded to the io stack and also ends the connection.
    component->handleOutbound(comm::stack::ShutdownEvent());
    EXPECT_EQ(ioStack->inbound.back().type, comm::stack::kShutdownEvent);
    harness.advanceMilliseconds(1);
    EXPECT_EQ(endings, 2) << "the action serves every wiring";

    ASSERT_EQ(component->open(ioStack), 2000);
    component->handleOutbound(comm::stack::ErrorEvent(2010));
    // Closing right after the error cancels the end-of-connection task before the harness can run
    // it.
    component->close();
    harness.advanceMilliseconds(1);
    EXPECT_EQ(endings, 2) << "close cancels the pending task";
}

TEST_F(AbstractIoStackComponentTest, NotificationsReachTheInnerChainAndTheIoStack)
{
    ASSERT_EQ(component->open(ioStack), 2000);
    // The notification goes down to the inner stack and the io stack, not out to the owner.
    component->handleOutbound(comm::stack::NotifyEvent(component->getStackId()));
    EXPECT_EQ(component->lastInner->inbound.back().type, comm::stack::kNotifyEvent);
    EXPECT_EQ(ioStack->inbound.back().type, comm::stack::kNotifyEvent);
    EXPECT_TRUE(owner->outbound.empty());
}

TEST_F(AbstractIoStackComponentTest, SpuriousEventsAreLogged)
{
    qvtest::LogCapture log;
    // Of these four inbound events, only the one of type 2 is logged as spurious; the other three
    // leave no record.
    component->handleInbound(comm::stack::WiredEvent());
    component->handleInbound(comm::stack::NotifyEvent(component->getStackId()));
    component->handleInbound(comm::stack::ErrorEvent(2010));
    component->handleInbound(comm::stack::DetachEvent(2000));
    EXPECT_EQ(log.count(2, u"handleInbound: spurious event: 2"), 1u);
    EXPECT_EQ(log.records().size(), 1u);
    component->handleOutbound(comm::stack::WiredEvent());
    EXPECT_EQ(log.count(2, u"handleOutbound: spurious event: 0"), 1u);
    comm::stack::PacketList packets;
    // Push and pull are refused with 2002, and addChannel with 2018.
    EXPECT_EQ(component->push(packets), 2002);
    EXPECT_EQ(component->pull(packets), 2002);
    EXPECT_EQ(component->addChannel(1, 2, nullptr), 2018);
}

} // namespace abstract_io_stack_component_test
