// The join handler in memory: a recording owner below, a recording stack
// above, and a monitor that records what it is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/session/handler/EPClientJoinHandler.h"
#include "comm/stack/StackLinking.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::session::handler {
namespace {

using Bytes = std::vector<uint8>;
using qvtest::RecordingStack;

// One call to the monitor's connected. It also keeps how many pushes the stack above had received
// at that moment, so tests can check the monitor heard before data went up.
struct Told
{
    int32 connectionId;
    rpc::ConnectResponse response;
    std::size_t pushesAboveBefore;
};

class RecordingMonitor final : public rpc::IRpcConnectionMonitor
{
public:
    // Records every call and returns answer. If above is unset, the push count recorded is 0.
    int32 connected(int32 connectionId, const rpc::ConnectProperties&, const rpc::ConnectResponse& response) override
    {
        told.push_back({connectionId, response, above ? above->pushes.size() : 0});
        return answer;
    }
    int32 changed(int32, const rpc::ConnectProperties&, const rpc::ConnectResponse&) override { return 2018; }
    int32 disconnected(int32) override { return 2000; }

    std::vector<Told> told;
    // Returned by connected, so a test can change what the handler hears back.
    int32 answer = 2000;
    // Set in SetUp to the same stack that open links above the handler.
    std::shared_ptr<RecordingStack> above;
};

// "JOIN" and a framed method-1 answer: result 2000, ticket name "t1", an 8-byte ticket.
Bytes joinAnswer()
{
    // Tests cut this answer at offsets 3 and 10, or append bytes after its end.
    return {'J', 'O', 'I', 'N', 0x00, 0x1C, 0x02, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x00,
            0x02, 't',  '1',  0x00, 0x08, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  0x00, 0x00};
}

// Copies the half-open range [from, to). Callers keep to at most bytes.size().
Bytes part(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class EPClientJoinHandlerTest : public testing::Test
{
protected:
    // Creates the owner, where the handler's errors and outbound events are recorded, and the
    // stack above. It then gives the monitor the stack above so Told can count its pushes.
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        comm::stack::createStack(owner, u"Owner");
        comm::stack::createStack(above, u"Above");
        monitor->above = above;
    }

    // Builds a request with session 3, neighbour 7 and join flags 5, and creates a handler with
    // connection id 11. Setting the stack id's owner routes the handler's errors and events to the
    // owner. The stack above is linked before open.
    std::shared_ptr<EPClientJoinHandler> open(int32 method, uint16 version, bool signature)
    {
        rpc::ConnectProperties request;
        request.method = method;
        request.protocolVersion = version;
        request.sessionId = 3;
        request.neighborId = 7;
        request.joinFlags = 5;
        std::shared_ptr<EPClientJoinHandler> handler;
        EXPECT_EQ(comm::stack::createStack(handler, 11, request, monitor, signature, true), 2000);
        comm::stack::StackId id;
        id.owner = owner;
        handler->copyStackId(id);
        EXPECT_EQ(comm::stack::linkStacks(above, handler), 2000);
        EXPECT_EQ(handler->open(nullptr), 2000);
        return handler;
    }

    // Each call delivers the bytes as one packet, so each push is one arrival at the handler.
    static void push(EPClientJoinHandler& handler, const Bytes& bytes)
    {
        comm::stack::PacketList packets{qvtest::packetOf(bytes)};
        handler.push(packets);
    }

    // Statuses of the errors the handler reported to its owner, in order.
    std::vector<int32> errors() const { return owner->errorStatuses(); }

    qvtest::ThreadHarness harness;
    std::shared_ptr<RecordingStack> owner;
    std::shared_ptr<RecordingStack> above;
    std::shared_ptr<RecordingMonitor> monitor = std::make_shared<RecordingMonitor>();
};

// For each row, the first pull must yield exactly the row's request bytes. A second pull with data
// queued above must stay empty. queued is cleared and the handler closed so the next row starts
// from a clean stack above.
TEST_F(EPClientJoinHandlerTest, TheRequestGoesOutByOnePull)
{
    struct Row { int32 method; uint16 version; bool signature; Bytes bytes; };
    const Row rows[] = {
        {1, 14, true,
         {'J', 'O', 'I', 'N', 0x00, 0x0D, 0x02, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00}},
        {1, 13, false, {0x00, 0x0C, 0x00, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00}},
    };
    for (const Row& row : rows) {
        const auto handler = open(row.method, row.version, row.signature);
        comm::stack::PacketList first;
        handler->pull(first);
        EXPECT_EQ(qvtest::concatenatedPayloads(first), row.bytes);
        comm::stack::PacketList second;
        above->queue(Bytes{1, 2, 3});
        handler->pull(second);
        EXPECT_TRUE(second.empty()) << "nothing passes down before the join";
        above->queued.clear();
        handler->close();
    }
}

// The answer arrives cut at 3 and 10. The monitor is not told after the first two pieces, and is
// told once, with id 11, the result, ticket name and ticket, after the third. Nothing goes up
// because the answer is consumed whole.
TEST_F(EPClientJoinHandlerTest, AnAnswerInTwoPiecesIsParsedAfterTheSecond)
{
    const auto handler = open(1, 14, true);
    comm::stack::PacketList request;
    handler->pull(request);
    const Bytes answer = joinAnswer();
    push(*handler, part(answer, 0, 3));
    push(*handler, part(answer, 3, 10));
    EXPECT_TRUE(monitor->told.empty());
    push(*handler, part(answer, 10, answer.size()));
    ASSERT_EQ(monitor->told.size(), 1u);
    const Told& told = monitor->told.front();
    EXPECT_EQ(told.connectionId, 11);
    EXPECT_EQ(told.response.resultCode, 2000);
    EXPECT_TRUE(told.response.ticketName == u"t1");
    EXPECT_EQ(told.response.ticket.getSize(), 8u);
    EXPECT_TRUE(handler->isDone());
    EXPECT_TRUE(above->pushes.empty());
    EXPECT_TRUE(errors().empty());

    // Done: packets pass through both ways.
    push(*handler, {9, 9});
    ASSERT_EQ(above->pushes.size(), 1u);
    above->queue(Bytes{4, 5});
    comm::stack::PacketList down;
    handler->pull(down);
    EXPECT_EQ(qvtest::concatenatedPayloads(down), (Bytes{4, 5}));
    // 30 s is past the 20 s join timeout that AGoneSessionAndASilentGateway shows, so no error
    // here proves the answer cancelled it.
    harness.advanceSeconds(30);
    EXPECT_TRUE(errors().empty()) << "the timeout was cancelled by the answer";
}

// Three bytes after the answer go up as one push, only after the monitor was told. The owner's
// last outbound event is kNotifyEvent.
TEST_F(EPClientJoinHandlerTest, BytesAfterTheAnswerGoUpAsOneBatchAfterTheMonitor)
{
    const auto handler = open(1, 14, true);
    Bytes bytes = joinAnswer();
    bytes.insert(bytes.end(), {0xA1, 0xA2, 0xA3});
    push(*handler, bytes);
    ASSERT_EQ(monitor->told.size(), 1u);
    EXPECT_EQ(monitor->told.front().pushesAboveBefore, 0u) << "the monitor hears first";
    ASSERT_EQ(above->pushes.size(), 1u);
    EXPECT_EQ(qvtest::concatenatedPayloads(above->pushes.front()), (Bytes{0xA1, 0xA2, 0xA3}));
    ASSERT_FALSE(owner->outbound.empty());
    EXPECT_EQ(owner->outbound.back().type, comm::stack::kNotifyEvent) << "the device is told to look for data";
}

// A signature mismatch reports 2025 to the owner and logs once, but the monitor is told only at
// close(2025), and only once.
TEST_F(EPClientJoinHandlerTest, FailuresReachTheMonitorOnce)
{
    {
        qvtest::LogCapture log;
        const auto handler = open(1, 14, true);
        push(*handler, {'J', 'O', 'I', 'X', 0x00});
        EXPECT_EQ(errors(), std::vector<int32>{2025});
        EXPECT_EQ(log.count(3, u"_parseResponse: the join signature doesn't match"), 1u);
        EXPECT_TRUE(monitor->told.empty());
        handler->close(2025);
        ASSERT_EQ(monitor->told.size(), 1u);
        EXPECT_EQ(monitor->told.back().response.resultCode, 2025);
    }
    struct Row { const char* name; int32 closeCode; int32 result; };
    // A detach with 2000 reaches the monitor as 2020, while 2010 passes through unchanged. The
    // close after the detach adds no second call.
    const Row rows[] = {{"orderly close", 2000, 2020}, {"io failure", 2010, 2010}};
    for (const Row& row : rows) {
        // Cleared per row so the count of one belongs to that row's handler alone.
        monitor->told.clear();
        const auto handler = open(1, 14, true);
        handler->handleInbound(comm::stack::DetachEvent(row.closeCode));
        handler->close();
        ASSERT_EQ(monitor->told.size(), 1u) << row.name;
        EXPECT_EQ(monitor->told.front().response.resultCode, row.result) << row.name;
    }
}

TEST_F(EPClientJoinHandlerTest, AGoneSessionAndASilentGateway)
{
    qvtest::LogCapture log;
    const auto handler = open(1, 14, true);
    // Once the fixture drops its monitor, the answer leads to the logged "session 3 not found"
    // instead of a monitor call.
    monitor.reset();
    push(*handler, joinAnswer());
    EXPECT_EQ(log.count(3, u"_handleConnect: session 3 not found"), 1u);

    monitor = std::make_shared<RecordingMonitor>();
    owner->outbound.clear();
    const auto silent = open(1, 14, true);
    // A second handler gets no answer. There is no error at 19999 ms, and 2024 appears exactly at
    // 20000 ms together with the 20-second timeout log.
    harness.advanceMilliseconds(19999);
    EXPECT_TRUE(errors().empty());
    harness.advanceMilliseconds(1);
    EXPECT_EQ(errors(), std::vector<int32>{2024});
    EXPECT_EQ(log.count(3, u"timeout: handler timed out after 20 seconds"), 1u);
}

// An HTTP hello handler is created with both flags false and no stack above. Two 32 KiB chunks
// holding no answer are accepted, and the third, at 96 KiB in all, reports eTooMany.
TEST_F(EPClientJoinHandlerTest, AnUnframedAnswerIsBounded)
{
    rpc::ConnectProperties request;
    request.method = rpc::kHttpHello;
    std::shared_ptr<EPClientJoinHandler> handler;
    ASSERT_EQ(comm::stack::createStack(handler, 11, request, monitor, false, false), 2000);
    comm::stack::StackId id;
    id.owner = owner;
    handler->copyStackId(id);
    ASSERT_EQ(handler->open(nullptr), 2000);
    const Bytes chunk(32 * 1024, 'a');
    push(*handler, chunk);
    push(*handler, chunk);
    EXPECT_TRUE(errors().empty());
    push(*handler, chunk);
    EXPECT_EQ(errors(), std::vector<int32>{QvError::eTooMany});
}

} // namespace
} // namespace comm::session::handler
