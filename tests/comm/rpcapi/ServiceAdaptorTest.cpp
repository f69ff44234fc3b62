/*
 * Tests ServiceAdaptor, which registers a request handler for one neighbour with the RPC agent and
 * turns the handler's outcome into a reply. ServiceFixture associates neighbour 1 and then a
 * service for it under the agent harness. roundTrip queues a request on endpoint {1, 2} under the
 * warden and waits for the reply the session records. ScriptedHandler and GatedHandler stand in
 * for service code, and NameListener records name changes. PostRecordingAgent replaces the live
 * agent where the agent's monitor, on its own timing, would race the direct calls. TearDown
 * dissociates the service before the neighbour.
 */
#include <gtest/gtest.h>

#include "comm/rpcapi/adaptor/ServiceAdaptor.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace rpcapi_testing;
using comm::rpc::IRpcServiceHandler;
using comm::rpc::ServiceAdaptor;
using comm::rpcapi::RpcCallRequestPtr;
using comm::rpcapi::RpcResponse;
using comm::rpcapi::RpcResponsePtr;
namespace routing = comm::routing::rpc;

namespace service_adaptor_test {

// Answers every request with the code and response it was set up with.
class ScriptedHandler final : public IRpcServiceHandler
{
public:
    // Returns the preset code and response and records the request's service name; a null request,
    // as processRequest(nullptr) passes below, leaves the name empty.
    QvResult handleRequest(const RpcCallRequestPtr& request, RpcResponsePtr& response) override
    {
        lastService = request ? request->service() : QvString();
        response = answer;
        return QvResult(code);
    }
    int32 code = 2000;
    RpcResponsePtr answer;
    QvString lastService;
};

class NameListener final : public comm::rpc::IServiceNameListener
{
public:
    // Each call appends one (neighbour id, name) pair, so the count of entries shows how often a
    // listener was told.
    void serviceNameChanged(int32 neighbourId, const QvString& name) override { told.emplace_back(neighbourId, name); }
    std::vector<std::pair<int32, QvString>> told;
};

class ServiceFixture : public testing::Test
{
protected:
    // The neighbour is associated with the warden-wrapped agent before the service for id 1 is
    // built and initialized; the session must then report service 1 as associated.
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        ASSERT_EQ(harness.wardened->associateNeighbor(&neighbour), 2000);
        service = std::make_shared<ServiceAdaptor>(1, handler, harness.wardened.get());
        ASSERT_EQ(service->init(), 2000);
        EXPECT_TRUE(session->serviceAssociated(1));
    }
    // Also after a SetUp that stopped early: the neighbour must not stay
    // registered with the agent's monitor once it is destroyed.
    void TearDown() override
    {
        if (service) service->dissociate();
        if (harness.wardened) harness.wardened->dissociateNeighbor(1);
    }
    // The gateway sends a request on channel 2; the reply the service pushed back.
    RpcMessagePtr roundTrip(int32 messageId)
    {
        // The count taken before queuing lets the wait tell the new reply apart from replies left
        // by earlier cases in the same test.
        const size_t before = session->responses().size();
        const QvMemStore params;
        // An empty params store and no extra, with service "svc" and procedure "proc"; the limit
        // log messages below quote these as svc:proc.
        auto request = std::make_shared<routing::RpcRequest>(messageId, u"svc", u"proc", 30, &params, nullptr);
        harness.underWarden([&] { session->queueForEndpoint({1, 2}, request); });
        // On timeout the caller gets null, and its ASSERT_NE stops the case.
        if (!session->waitForResponses(before + 1)) return nullptr;
        return session->responses().back();
    }

    // Fields initialize in declaration order, so the session exists before the harness that takes
    // it, and the handler exists before SetUp builds the service.
    std::shared_ptr<RecordingSession> session = std::make_shared<RecordingSession>();
    AgentHarness harness{session};
    TestNeighbour neighbour{1};
    std::shared_ptr<ScriptedHandler> handler = std::make_shared<ScriptedHandler>();
    std::shared_ptr<ServiceAdaptor> service;
};

} // namespace service_adaptor_test

using namespace service_adaptor_test;

TEST_F(ServiceFixture, HandlerOutcomesReachTheRequesterAsReplies)
{
    qvtest::LogCapture capture;
    // big is one byte over the 262144 hard limit and fits is exactly at it. At the limit the reply
    // is still sent but is logged as over the soft limit 196608, which is three quarters of
    // 262144.
    QvMemStore big;
    big.resize(262145);
    QvMemStore fits;
    fits.resize(262144);
    struct Case
    {
        const char* name;
        int32 code;
        RpcResponsePtr answer;
        int32 rpcError;
    };
    // rpcError is the status the reply carries: 8000 when the handler's outcome answers the call,
    // and 8102 for a failing handler, a success with no response, or a response over the hard
    // limit.
    const Case cases[] = {
        {"handler fails", 2010, nullptr, 8102},
        {"success without a response", 2000, nullptr, 8102},
        // Kept as 8050 (see below), which answers the call.
        {"handler answers an RPC status", 8050, nullptr, 8000},
        {"response over the hard limit", 2000, std::make_shared<RpcResponse>(&big, nullptr, QvResult(2000)), 8102},
        {"response at the hard limit", 2000, std::make_shared<RpcResponse>(&fits, nullptr, QvResult(2000)), 8000},
    };
    // Ids start at 101 and rise by one per case, so each reply's message id identifies its case.
    int32 id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler->code = c.code;
        handler->answer = c.answer;
        const RpcMessagePtr reply = roundTrip(++id);
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(reply->getType(), routing::kReplyMessage);
        EXPECT_EQ(reply->getMessageId(), id);
        EXPECT_EQ(static_cast<const routing::RpcReply&>(*reply).kindHeader().rpcError.getCode(), c.rpcError);
    }
    EXPECT_EQ(handler->lastService, QvString(u"svc"));
    // Exactly two cases log the handler error at level 2; the oversized response logs one drop at
    // level 3, and the response at the limit logs one soft-limit warning at level 2.
    EXPECT_EQ(capture.countStartingWith(2, u"handleRequest: error returned by service handler"), 2u);
    EXPECT_EQ(capture.countStartingWith(3, u"_checkLimits: dropping response to request svc:proc with size 262145 "
                                           u"over the hard-limit 262144"),
              1u);
    EXPECT_EQ(capture.countStartingWith(2, u"_checkLimits: response to request svc:proc with size 262144 "
                                           u"is over soft-limit 196608"),
              1u);
}

// Past its dissociation the service takes no name; dissociating again is harmless.
TEST_F(ServiceFixture, ADissociatedServiceTakesNoName)
{
    // After dissociating, the session no longer lists service 1, and both naming and adding a
    // listener are refused with 2019.
    EXPECT_EQ(service->dissociate(), 2000);
    EXPECT_FALSE(session->serviceAssociated(1));
    EXPECT_EQ(service->setServiceName(u"gw-2"), 2019);
    EXPECT_EQ(service->addListener(std::make_shared<NameListener>()), 2019);
    EXPECT_EQ(service->dissociate(), 2000);
}

TEST_F(ServiceFixture, ASecondServiceForTheNeighbourIsRefused)
{
    // While the fixture's adaptor still holds neighbour 1, a second one is refused with 2009. An
    // adaptor without a handler gets 2002 instead, so the handler check comes before the duplicate
    // check.
    ServiceAdaptor second(1, handler, harness.wardened.get());
    EXPECT_EQ(second.init(), 2009);
    ServiceAdaptor noHandler(1, nullptr, harness.wardened.get());
    EXPECT_EQ(noHandler.init(), 2002);
}

namespace service_adaptor_test {

// Takes the service's registration and records what it posts.
class PostRecordingAgent final : public RpcAgentStub
{
public:
    // Accepts every registration and runs no monitor, so names reach the adaptor only through the
    // test's direct setServiceName calls.
    int32 associateService(comm::rpc::ServiceAdaptor*) override { return 2000; }
    // Keeps each posted response so that a test can read its transport status.
    int32 postResponse(const RpcResponsePtr& response, const comm::rpcapi::RequestContext&) override
    {
        posted.push_back(response);
        return 2000;
    }
    std::vector<RpcResponsePtr> posted;
};

} // namespace service_adaptor_test

// Against a stub agent: a live agent's monitor delivers the session's names
// on its own schedule and would race these direct calls.
TEST(ServiceAdaptorTest, NamesReachLiveListenersOnce)
{
    PostRecordingAgent agent;
    ServiceAdaptor service(1, std::make_shared<ScriptedHandler>(), &agent);
    ASSERT_EQ(service.init(), 2000);
    auto listener = std::make_shared<NameListener>();
    EXPECT_EQ(service.addListener(listener), 2000);
    // The listener's list ends with a single entry below, which shows that the duplicate add did
    // not register it twice.
    EXPECT_EQ(service.addListener(listener), 2000) << "added once";
    {
        // gone is destroyed at the end of this block; addListener takes a weak pointer, so
        // setServiceName must skip the expired entry without failing.
        auto gone = std::make_shared<NameListener>();
        service.addListener(gone);
    }
    EXPECT_EQ(service.setServiceName(u"gw-1"), 2000);
    // Setting the same name again returns 2029 and does not notify anyone.
    EXPECT_EQ(service.setServiceName(u"gw-1"), 2029);
    ASSERT_EQ(listener->told.size(), 1u);
    EXPECT_EQ(listener->told[0], std::make_pair(1, QvString(u"gw-1")));
    // An empty weak pointer is refused with 2002.
    EXPECT_EQ(service.addListener(std::weak_ptr<comm::rpc::IServiceNameListener>()), 2002);
    EXPECT_EQ(service.dissociate(), 2000);
}

TEST(ServiceAdaptorTest, OnlyRpcStatusesOfTheHandlerReachThePostAsTheyAre)
{
    const struct
    {
        int32 handled;
        int32 posted;
    } cases[] = {{8050, 8050}, {8899, 8899}, {8900, 8102}, {7999, 8102}, {2010, 8102}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handled);
        PostRecordingAgent agent;
        auto handler = std::make_shared<ScriptedHandler>();
        handler->code = c.handled;
        ServiceAdaptor service(3, handler, &agent);
        ASSERT_EQ(service.init(), 2000);
        // A null request with an empty context: processRequest returns 2000 whatever the handler
        // returned, and posts exactly one response.
        EXPECT_EQ(service.processRequest(nullptr, {}), 2000);
        ASSERT_EQ(agent.posted.size(), 1u);
        EXPECT_EQ(agent.posted[0]->transportStatus().getCode(), c.posted);
        EXPECT_EQ(service.dissociate(), 2000);
    }
}

namespace service_adaptor_test {

// Holds its request until released.
class GatedHandler final : public IRpcServiceHandler
{
public:
    QvResult handleRequest(const RpcCallRequestPtr&, RpcResponsePtr&) override
    {
        // Sets entered, wakes the test, then blocks until released or until kWaitBound passes, and
        // finally fails with 2010.
        std::unique_lock<std::mutex> held(mutex);
        entered = true;
        changed.notify_all();
        // The bounded wait keeps a test that never releases the handler from hanging the service's
        // stream.
        changed.wait_for(held, kWaitBound, [&] { return released; });
        return QvResult(2010);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

} // namespace service_adaptor_test

TEST_F(ServiceFixture, DissociatingWhileTheStreamAnswersDoesNotWaitForItUnderTheWarden)
{
    auto gated = std::make_shared<GatedHandler>();
    // The fixture's service is dissociated first so that neighbour 1 is free for the gated one;
    // otherwise init would be refused with 2009.
    service->dissociate();
    service = std::make_shared<ServiceAdaptor>(1, gated, harness.wardened.get());
    ASSERT_EQ(service->init(), 2000);
    const QvMemStore params;
    harness.underWarden([&] {
        session->queueForEndpoint({1, 2}, std::make_shared<routing::RpcRequest>(1, u"s", u"p", 30, &params, nullptr));
    });
    {
        std::unique_lock<std::mutex> held(gated->mutex);
        // Blocks until the handler runs on the service's stream, so the dissociation below starts
        // while that stream is busy.
        ASSERT_TRUE(gated->changed.wait_for(held, kWaitBound, [&] { return gated->entered; }));
    }
    // The handler answers while the dissociation holds the warden: its post
    // waits for the warden, and the dissociation must not wait for the post.
    std::atomic<bool> dissociated{false};
    std::thread dissociating([&] {
        harness.wardened->entered([&](auto& agent) {
            {
                std::lock_guard<std::mutex> held(gated->mutex);
                gated->released = true;
                gated->changed.notify_all();
            }
            // After the handler is released, the sleep gives its post time to reach the warden and
            // wait there, so dissociateService runs while that post is blocked.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return agent.dissociateService(1);
        });
        dissociated = true;
    });
    // eventually bounds the wait: a dissociation that waited for the blocked post would never set
    // the flag.
    EXPECT_TRUE(eventually([&] { return dissociated.load(); }));
    dissociating.join();
    EXPECT_TRUE(harness.agent->adaptorAgent().streamNumbers() == std::vector<int32>{1}) << "only the neighbour's";
}
