/*
 * Tests how stacks are wired together. SimpleLinkMgr keeps links under ids plus one target, and a
 * DynamicLink forwards packets to the stack it names until it is reset. linkStacks, unlinkStacks,
 * insertStack and removeStack rewire a lower stack's target link and the upper stack's source,
 * sharing one link object between the two sides. Stack events travel to the owner set in a
 * StackId. Further tests cover log tags, name tables and the WeakFunction and ResultFunction
 * wrappers. RecordingStack records pushes and outbound events so tests can see where they arrived.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/stack/DynamicLink.h"
#include "comm/stack/NameTables.h"
#include "comm/stack/SimpleLinkMgr.h"
#include "comm/stack/StackLinking.h"
#include "comm/types/ResultFunction.h"
#include "comm/types/WeakFunction.h"
#include "tests/support/comm/RecordingStack.h"

using namespace comm::stack;
using qvtest::RecordingStack;

namespace stack_linking_test {

// The creation code is checked with EXPECT, so a failure is reported but the possibly null stack
// is still returned.
std::shared_ptr<RecordingStack> makeStack(const QvChar* name = u"Name")
{
    std::shared_ptr<RecordingStack> stack;
    EXPECT_EQ(createStack(stack, name), 2000);
    return stack;
}

TEST(SimpleLinkMgrTest, FindsTheTargetOnlyUnderItsId)
{
    const auto upper = makeStack();
    SimpleLinkMgr links;
    PacketList packets{qvtest::packetOf({1})};
    // With no target and no link under id 5, both calls answer 2008.
    EXPECT_EQ(links.pushTarget(packets), 2008) << "no link";
    EXPECT_EQ(links.pullLink(5, packets), 2008);

    links.link(5, std::make_shared<DynamicLink>(upper));
    EXPECT_NE(links.getLink(5), nullptr);
    EXPECT_EQ(links.getLink(6), nullptr);
    links.setTarget(std::make_shared<DynamicLink>(upper));
    // Setting a target leaves the link registered under id 5 in place.
    EXPECT_NE(links.getLink(5), nullptr) << "setTarget keeps the id";
    EXPECT_EQ(links.pushLink(5, packets), 2000);
    EXPECT_EQ(upper->pushes.size(), 1u);
    // Id 6 was never linked, so the push is refused with 2008 and reaches no stack.
    EXPECT_EQ(links.pushLink(6, packets), 2008);
}

TEST(SimpleLinkMgrTest, AResetLinkLeadsNowhere)
{
    const auto upper = makeStack();
    SimpleLinkMgr links;
    const auto link = std::make_shared<DynamicLink>(upper);
    links.setTarget(link);
    link->reset();
    PacketList packets;
    // A reset link drops its stack and answers 2002; the manager passes that code back for both
    // push and pull.
    EXPECT_EQ(link->push(packets), 2002);
    EXPECT_EQ(links.pushTarget(packets), 2002);
    EXPECT_EQ(links.pullTarget(packets), 2002);
    EXPECT_EQ(link->getStack(), nullptr);
}

TEST(StackLinkingTest, LinksAndUnlinksOnlyItsOwnLink)
{
    const auto lower = makeStack();
    const auto upper = makeStack();
    const auto other = makeStack();
    EXPECT_EQ(linkStacks(nullptr, lower), 2002);
    ASSERT_EQ(linkStacks(upper, lower), 2000);
    EXPECT_EQ(lower->getTarget()->getStack(), upper);
    // The lower stack's target and the upper stack's source are the same link object.
    EXPECT_EQ(upper->getSource(), lower->getTarget());

    ASSERT_EQ(linkStacks(other, lower), 2000) << "the lower stack moves on to another stack";
    // The lower stack now targets other, so unlinking upper matches nothing, answers 2008 and
    // leaves the link to other in place.
    EXPECT_EQ(unlinkStacks(upper, lower), 2008);
    EXPECT_EQ(lower->getTarget()->getStack(), other) << "the other link stays";

    const auto kept = lower->getTarget();
    ASSERT_EQ(unlinkStacks(other, lower), 2000);
    EXPECT_EQ(lower->getTarget(), nullptr);
    EXPECT_EQ(other->getSource(), nullptr);
    // Unlinking clears both sides and resets the link object itself, so the reference held in kept
    // now leads nowhere.
    EXPECT_EQ(kept->getStack(), nullptr) << "the link was reset";

    ASSERT_EQ(linkStacks(upper, lower, 9), 2000);
    // A link made under id 9 can be undone only under that id; id 8 answers 2008.
    EXPECT_EQ(unlinkStacks(upper, lower, 8), 2008);
    ASSERT_EQ(unlinkStacks(upper, lower, 9), 2000);
    EXPECT_EQ(lower->getLink(9), nullptr);
}

TEST(StackLinkingTest, InsertThenRemoveRestoresTheChain)
{
    const auto lower = makeStack();
    const auto middle = makeStack();
    const auto upper = makeStack();
    ASSERT_EQ(linkStacks(upper, lower), 2000);
    const auto original = lower->getTarget();

    ASSERT_EQ(insertStack(middle, lower), 2000);
    EXPECT_EQ(lower->getTarget()->getStack(), middle);
    EXPECT_EQ(middle->getTarget(), original);
    // The middle stack takes over the original link as its target, so upper keeps the same source
    // object.
    EXPECT_EQ(upper->getSource(), original);

    ASSERT_EQ(removeStack(middle, lower), 2000);
    EXPECT_EQ(lower->getTarget(), original);
    EXPECT_EQ(middle->getTarget(), nullptr);
    EXPECT_EQ(middle->getSource(), nullptr);
    PacketList packets{qvtest::packetOf({1})};
    // After removal the original link once again delivers straight to upper, and middle receives
    // nothing.
    EXPECT_EQ(lower->getTarget()->push(packets), 2000);
    EXPECT_EQ(upper->pushes.size(), 1u);
    EXPECT_TRUE(middle->pushes.empty());
}

TEST(StackLinkingTest, EventsReachTheOwner)
{
    const auto owner = makeStack();
    const auto stack = makeStack();
    StackId id;
    id.path = {7, 3};
    // A StackId with no owner gives the event nowhere to go, so the call answers false.
    EXPECT_FALSE(notifyOutbound(id)) << "no owner";
    id.owner = owner;
    stack->copyStackId(id);
    EXPECT_TRUE(notifyOutbound(stack->getStackId()));
    EXPECT_TRUE(forwardOutbound(stack->getStackId(), ErrorEvent(2010)));
    ASSERT_EQ(owner->outbound.size(), 2u);
    EXPECT_EQ(owner->outbound[0].type, kNotifyEvent);
    EXPECT_EQ(owner->outbound[0].notifierPath, (std::vector<int64>{7, 3}));
    // Events reach the owner in the order sent: the notify event carrying the id's path, then the
    // error event with status 2010.
    EXPECT_EQ(owner->outbound[1].status, 2010);

    std::unique_ptr<IStackEvent> kept;
    ASSERT_EQ(NotifyEvent(id).clone(kept), 2000);
    // A cloned notify event keeps the notifier's path.
    EXPECT_EQ(static_cast<NotifyEvent&>(*kept).notifier().path, id.path);
}

TEST(StackTagTest, NamesTheStackAndItsSession)
{
    const auto stack = makeStack(u"Name");
    EXPECT_EQ(std::u16string(stack->getLogTag().text()), u"Name::");
    StackId id;
    id.session = 7;
    id.index = 2;
    stack->copyStackId(id);
    // Once a session and index are set, the tag gains a "Session 7" prefix and the "[2]" index.
    EXPECT_EQ(std::u16string(stack->getLogTag().text()), u"Session 7 Name[2]::");
}

TEST(NameTablesTest, IndexOutsideATableIsAQuestionMark)
{
    struct Case
    {
        NameTable table;
        int32 index;
        std::u16string name;
    };
    // Any index outside a table's range, negative ones included, names as "?".
    const Case cases[] = {
        {kFrameTypeNames, 1, u"wide"},          {kFrameTypeNames, 3, u"?"},
        {kFrameTypeNames, -1, u"?"},            {kShapingModeNames, 3, u"bi-directional"},
        {kShapingSourceNames, 2, u"mcast"},     {kShapingRoleNames, 1, u"ep"},
        {kIoDeviceTypeNames, 3, u"jinet"},      {kIoDeviceTypeNames, 4, u"?"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::u16string(nameOf(c.table, c.index)), c.name) << c.index;
}

struct Counter
{
    int calls = 0;
    void hit() { ++calls; }
};

TEST(CallbackWrapperTest, WeakFunctionCallsOnlyALivingObject)
{
    auto counter = std::make_shared<Counter>();
    const auto call = comm::types::makeWeakFunction(counter, &Counter::hit);
    // Calling through a living object answers true; once the object is gone, the call answers
    // false and runs nothing.
    EXPECT_TRUE(call());
    EXPECT_EQ(counter->calls, 1);
    counter.reset();
    EXPECT_TRUE(call.expired());
    EXPECT_FALSE(call()) << "the object is gone: nothing is called";

    int ran = 0;
    const comm::types::ResultFunction result([&ran] { ++ran; });
    // A ResultFunction runs its callable and answers 2000; an empty one answers 2000 as well.
    EXPECT_EQ(result(), 2000);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(comm::types::ResultFunction()(), 2000);
}

} // namespace stack_linking_test
