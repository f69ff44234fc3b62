/*
 * Tests AbstractProtocolHandler through a minimal subclass whose stack id names a RecordingStack
 * owner. Time is moved forward by a ThreadHarness. Errors and shutdowns the handler forwards land
 * in the owner's outbound events, and errors() filters those down to error statuses. The cases
 * cover a timeout firing once, no timeout for zero seconds or after close, no timer call after the
 * handler is released, inbound event handling, and the io target taken from the owner's link.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/io/handler/AbstractProtocolHandler.h"
#include "comm/stack/StackLinking.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/ThreadHarness.h"

using namespace comm::io::handler;
using qvtest::RecordingStack;

namespace abstract_protocol_handler_test {

class TestHandler final : public AbstractProtocolHandler<>
{
public:
    // The timeout in seconds goes to the base; the tests use zero for a handler that must not time
    // out.
    explicit TestHandler(int32 timeoutSeconds) : AbstractProtocolHandler(u"TestHandler", timeoutSeconds) {}

    int32 push(comm::stack::PacketList& packets) override
    {
        // Counts packets before forwarding so a test can tell the push went through this handler.
        pushed += packets.size();
        return _links.pushTarget(packets);
    }
    int32 pull(comm::stack::PacketList& packets) override { return _links.pullTarget(packets); }
    bool isDone() const override { return done; }
    void markDone() override { done = true; }

    using AbstractProtocolHandler::_forwardIoError;
    using AbstractProtocolHandler::_forwardShutdown;

    std::size_t pushed = 0;
    bool done = false;
};

class AbstractProtocolHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test before any stack is created when the harness thread did not start.
        ASSERT_TRUE(harness.ready());
        comm::stack::createStack(owner, u"Owner");
    }

    std::shared_ptr<TestHandler> makeHandler(int32 timeoutSeconds)
    {
        std::shared_ptr<TestHandler> handler;
        // 2000 is the status these tests also expect from open, close and linkStacks.
        EXPECT_EQ(comm::stack::createStack(handler, timeoutSeconds), 2000);
        comm::stack::StackId id;
        id.owner = owner;
        // Putting the owner in the stack id is what makes the handler's outbound events appear in
        // owner->outbound.
        handler->copyStackId(id);
        return handler;
    }

    std::vector<int32> errors() const
    {
        std::vector<int32> statuses;
        for (const auto& event : owner->outbound) {
            if (event.type == comm::stack::kErrorEvent) statuses.push_back(event.status);
        }
        return statuses;
    }

    qvtest::ThreadHarness harness;
    std::shared_ptr<RecordingStack> owner;
};

TEST_F(AbstractProtocolHandlerTest, ATimeoutFiresOnce)
{
    qvtest::LogCapture log;
    const auto handler = makeHandler(2);
    ASSERT_EQ(handler->open(nullptr), 2000);
    // At 1999 ms the 2-second timeout is not yet due; the next millisecond reaches it and gives
    // exactly one error, 2024.
    harness.advanceMilliseconds(1999);
    EXPECT_TRUE(errors().empty());
    harness.advanceMilliseconds(1);
    EXPECT_EQ(errors(), std::vector<int32>{2024});
    EXPECT_EQ(log.count(3, u"timeout: handler timed out after 2 seconds"), 1u);
    // Two more full periods pass without a second error, so the timer does not fire again.
    harness.advanceSeconds(2);
    harness.advanceSeconds(2);
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(AbstractProtocolHandlerTest, NoTimeoutWithoutSecondsOrAfterClose)
{
    const auto none = makeHandler(0);
    ASSERT_EQ(none->open(nullptr), 2000);
    const auto closed = makeHandler(2);
    ASSERT_EQ(closed->open(nullptr), 2000);
    harness.advanceSeconds(1);
    EXPECT_EQ(closed->close(), 2000);
    harness.advanceSeconds(5);
    EXPECT_TRUE(owner->outbound.empty());
}

TEST_F(AbstractProtocolHandlerTest, ATimerNeverCallsAGoneHandler)
{
    auto handler = makeHandler(1);
    ASSERT_EQ(handler->open(nullptr), 2000);
    // Releasing the last reference before the timer is due must leave the owner with no event at
    // all.
    handler.reset();
    harness.advanceSeconds(2);
    EXPECT_TRUE(owner->outbound.empty());
}

TEST_F(AbstractProtocolHandlerTest, EventsAndHelpers)
{
    qvtest::LogCapture log;
    const auto handler = makeHandler(0);
    handler->handleInbound(comm::stack::WiredEvent());
    handler->handleInbound(comm::stack::DetachEvent(2000));
    handler->handleInbound(comm::stack::ShutdownEvent());
    handler->handleInbound(comm::stack::IoAttachEvent());
    handler->handleInbound(comm::stack::ComponentAddedEvent(nullptr));
    // None of the five events above logs anything; only the error event that follows is logged, at
    // level 2, as spurious.
    EXPECT_TRUE(log.records().empty());
    handler->handleInbound(comm::stack::ErrorEvent(2010));
    EXPECT_EQ(log.count(2, u"handleInbound: spurious event: 3"), 1u);

    handler->_forwardIoError();
    handler->_forwardShutdown();
    // The io error forwards as status 2010 and the shutdown as a shutdown event, in the order they
    // were called.
    ASSERT_EQ(owner->outbound.size(), 2u);
    EXPECT_EQ(owner->outbound[0].status, 2010);
    EXPECT_EQ(owner->outbound[1].type, comm::stack::kShutdownEvent);
    EXPECT_TRUE(handler->isSettled());
}

TEST_F(AbstractProtocolHandlerTest, TheIoTargetIsTheOwnersSource)
{
    const auto handler = makeHandler(0);
    EXPECT_EQ(handler->getIoTarget(), nullptr);
    std::shared_ptr<RecordingStack> below;
    comm::stack::createStack(below, u"Below");
    ASSERT_EQ(comm::stack::linkStacks(owner, below), 2000);
    // The handler's io target follows the owner's link to below rather than being set on the
    // handler.
    EXPECT_EQ(handler->getIoTarget(), below->getTarget());

    std::shared_ptr<RecordingStack> above;
    comm::stack::createStack(above, u"Above");
    ASSERT_EQ(comm::stack::linkStacks(above, handler), 2000);
    comm::stack::PacketList packets{qvtest::packetOf({1})};
    // The push runs push() once and lands in above's recorded pushes.
    EXPECT_EQ(handler->pushInbound(packets), 2000);
    EXPECT_EQ(handler->pushed, 1u);
    EXPECT_EQ(above->pushes.size(), 1u);
}

} // namespace abstract_protocol_handler_test
