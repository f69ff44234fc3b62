/*
 * Stresses an EPSession with four concurrent clients on one neighbour, each making 200 echo calls
 * whose extra data names the caller and the call. InMemoryGateway polls the neighbour's routing
 * peer every 500 microseconds under the warden and holds each request for a random delay. It then
 * pushes back a reply built from the request's binary content, which the caller reads back as the
 * response's extra. Afterwards the test checks that every call got its own text back, that the
 * session has nothing pending once the neighbour is dissociated, and that no stream numbers remain
 * after shutdown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "comm/routing/rpc/RoutingPeer.h"
#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/session/rpc/EPSession.h"
#include "comm/session/rpc/IRpcNeighbor.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"

using namespace rpcapi_testing;
using comm::rpcapi::ClientAdaptor;
using comm::rpcapi::RpcCallRequest;
using comm::rpcapi::RpcResponsePtr;
using comm::session::rpc::EPSession;
namespace routing = comm::routing::rpc;

namespace endpoint_session_stress_test {

constexpr int kCallers = 4;
constexpr int kCallsEach = 200;

// Plays the gateway inside the session's engine: it takes the requests from
// the neighbour's routing peer and answers each with its own parameters after
// a random 0-5 ms, entering the session's thread under the warden.
class InMemoryGateway
{
public:
    // The thread starts in the constructor, so the harness and peer must be ready first. The
    // destructor stops and joins the thread, so the gateway must leave scope before the neighbour
    // is dissociated.
    InMemoryGateway(AgentHarness& harness, routing::RoutingPeer& peer) : _harness(harness), _peer(peer)
    {
        _thread = std::thread([this] { _run(); });
    }
    ~InMemoryGateway()
    {
        _stop = true;
        _thread.join();
    }

private:
    struct Due
    {
        std::chrono::steady_clock::time_point at;
        routing::RpcMessagePtr request;
    };

    void _run()
    {
        // A fixed seed gives the same delay sequence on every run, although thread timing still
        // varies.
        std::mt19937 random(58);
        std::uniform_int_distribution<int> delay(0, 5);
        const routing::ChannelKey key{1, 3};
        while (!_stop) {
            _harness.underWarden([&] {
                const auto now = std::chrono::steady_clock::now();
                routing::RpcMessageList taken;
                // Takes every request queued since the last pass.
                _peer.findQueue(key)->pull(taken);
                for (const auto& request : taken)
                    _due.push_back({now + std::chrono::milliseconds(delay(random)), request});
                routing::RpcMessageList answers;
                // Removes and answers each request whose delay has passed. The rest wait for a
                // later pass, so answers can leave in a different order from the requests.
                std::erase_if(_due, [&](const Due& due) {
                    if (due.at > now) return false;
                    const auto& request = static_cast<const routing::RpcRequest&>(*due.request);
                    QvMemBlock params;
                    request.getBinaryContent(params);
                    answers.push_back(std::make_shared<routing::RpcReply>(request, nullptr, &params, QvResult(2000)));
                    return true;
                });
                // Pushes back only when some request became due.
                if (!answers.empty()) _peer.findQueue(key)->push(answers);
            });
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    AgentHarness& _harness;
    routing::RoutingPeer& _peer;
    std::vector<Due> _due;
    // Atomic because the destructor sets it on another thread while _run reads it.
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

std::string textOf(const std::shared_ptr<QvMemStore>& store)
{
    // Reads the store's bytes as text. A null store gives an empty string, which never equals a
    // caller's text.
    return store ? std::string(reinterpret_cast<const char*>(store->getData()), store->getSize()) : std::string();
}

} // namespace endpoint_session_stress_test

using namespace endpoint_session_stress_test;

TEST(EndpointSessionStressTest, FourCallersGetTheirOwnAnswersAndNothingIsLeftBehind)
{
    const auto session = EPSession::create({7, 1, {}, 0});
    AgentHarness harness(session, [&] { return session->open(); });
    ASSERT_TRUE(harness.ready());
    TestNeighbour neighbour(1);
    const NeighbourDissociation dissociation(*harness.wardened, 1);
    ASSERT_EQ(harness.wardened->associateNeighbor(&neighbour), 2000);
    routing::RoutingPeer* gatewayPeer = nullptr;
    // Looks up the routing peer of neighbour 1's connection inside the warden. gatewayPeer stays
    // null if it is not found, which the next assert catches.
    harness.underWarden([&] {
        const auto* found = session->getCore()->getNeighborMgr()->find(1);
        session->getCore()->getEngine()->findPeer(found->getConnectionId(), gatewayPeer);
    });
    ASSERT_NE(gatewayPeer, nullptr);

    {
        InMemoryGateway gateway(harness, *gatewayPeer);
        std::atomic<int> answered{0};
        std::vector<std::thread> callers;
        for (int caller = 0; caller < kCallers; ++caller) {
            callers.emplace_back([&, caller] {
                // Each caller has its own client id, 1 to 4, on neighbour 1. A failed init leaves
                // its 200 calls uncounted, so the total check fails.
                ClientAdaptor client(caller + 1, 1, harness.wardened.get());
                if (client.init() != 2000) return;
                for (int call = 0; call < kCallsEach; ++call) {
                    const std::string own = "caller " + std::to_string(caller) + " call " + std::to_string(call);
                    QvMemStore extra;
                    extra.setData(own.data(), static_cast<uint32>(own.size()));
                    RpcResponsePtr response;
                    const int32 code = client.invoke(
                        std::make_shared<RpcCallRequest>(u"svc", u"echo", nullptr, &extra, 20, 0, 0), response);
                    // A call counts only with code 2000 and its own text, so an answer delivered
                    // to the wrong call or caller fails the test.
                    if (code == 2000 && response && textOf(response->extra()) == own) ++answered;
                    else ADD_FAILURE() << own << " answered " << code;
                }
                client.dissociate();
            });
        }
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(answered.load(), kCallers * kCallsEach);
    }

    // The gateway has been destroyed by now. Dissociating the neighbour must then leave nothing
    // pending in the session.
    EXPECT_EQ(harness.wardened->dissociateNeighbor(1), 2000);
    // pending starts at 1, so the check fails if the lambda never runs.
    size_t pending = 1;
    harness.underWarden([&] { pending = session->pendingCount(); });
    EXPECT_EQ(pending, 0u);
    harness.shutdown();
    // After shutdown the adaptor agent holds no stream numbers for the four clients or the
    // neighbour.
    EXPECT_TRUE(harness.agent->adaptorAgent().streamNumbers().empty());
}
