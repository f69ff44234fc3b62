/*
 * Runs connect plans on a scheduler loop thread against loopback sockets, to check how
 * JSocketConnectManager shares one socket among the stages of a plan. Each ConnectPlan attaches
 * its stages to one manager and to a JStageDirector whose outcome is recorded. run() starts the
 * director on the loop, and manager and socket state is read back inside runOnLoop. Name lookups
 * go through an injected lookup that counts starts and can hold its answers, so a test can cancel
 * before an address arrives. Listeners count how many real connections the plans made.
 */
#include "sockets/JInet/Connect/JSocketConnectManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/SocketCalls.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JDirectReconnectorStage.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/PlanOutcome.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

namespace net = platform::net;
namespace nettest = platform::net::nettest;
using jscheduler::IScheduler;
using jscheduler::Ipv6Address;
using jscheduler::JSocket;
using jscheduler::JStageDirector;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;
using jscheduler::test::PlanOutcome;
using jscheduler::test::SchedulerLoopThread;

// None of the tests here expect this budget to run out; their outcomes come from connect results
// or from cancel.
constexpr uint32 kPlanBudgetMs = 60000;

// A later stage of a plan: takes the socket the manager hands it and completes.
class SocketTakingStage final : public JConnectorStageBase
{
public:
    // Completes as soon as it is told the socket is ready, so its plan succeeds only if the
    // earlier stage's socket reaches it.
    SocketTakingStage() : JConnectorStageBase(JStageKind::eTls) {}

protected:
    void onSocketReady() override { reportComplete(); }
};

// One plan: its stages share the manager; the director runs them on the loop.
struct ConnectPlan
{
    // Each stage gets the same manager before it is added, in vector order. The director keeps a
    // pointer to outcome, so a ConnectPlan must stay in place until its director is done.
    explicit ConnectPlan(std::vector<std::shared_ptr<JConnectorStageBase>> planStages,
                         const std::shared_ptr<JSocketConnectManager>& manager)
        : stages(std::move(planStages))
    {
        director.setListener(&outcome);
        for (const auto& stage : stages) {
            stage->setConnectManager(manager);
            director.addStage(stage);
        }
    }

    std::vector<std::shared_ptr<JConnectorStageBase>> stages;
    PlanOutcome outcome;
    JStageDirector director;
};

// byName is handed on as the stage's first flag; the other two flags are always false here.
std::shared_ptr<JDirectConnectorStage> directStage(const std::shared_ptr<JAddress>& address, uint16 port,
                                                   bool byName)
{
    auto stage = std::make_shared<JDirectConnectorStage>(byName, false, false);
    stage->setTarget(address, port);
    return stage;
}

class JSocketConnectManagerTest : public ::testing::Test
{
protected:
    // Starts the director on the loop thread; tests wait for the outcome afterwards through
    // plan.outcome.
    void run(ConnectPlan& plan)
    {
        loop.runOnLoop([&](IScheduler& scheduler) { plan.director.start(scheduler, kPlanBudgetMs); });
    }
    // A connection the listener has accepted; false when none is waiting.
    static bool acceptOne(const nettest::BoundSocket& listener, long waitSeconds)
    {
        // A readable listening socket has a pending connection. With waitSeconds 0 this only looks
        // and does not wait, which is how tests show that no second connect was made.
        if (!nettest::waitFor(listener.handle.get(), true, false, false, waitSeconds).readable) return false;
        return net::acceptSocket(listener.handle.get()).isValid();
    }

    InjectedNameLookup lookup;
    std::shared_ptr<JAddressResolver> resolver = std::make_shared<JAddressResolver>();
    std::shared_ptr<JSocketConnectManager> manager =
        std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr));
    SchedulerLoopThread loop{u"ConnectManager"};
};

// The first plan connects through a name lookup and shares its socket with the second stage. A
// second plan on the same manager, built from a reconnector, must open a new socket, leave the
// first closed and run the lookup again.
TEST_F(JSocketConnectManagerTest, LaterStagesShareTheSocketAndTheReconnectorConnectsANewOne)
{
    nettest::BoundSocket listener = nettest::bindLoopback(net::kAfInet, net::kSockStream);
    lookup.addName("gw.example", {ipv4Of(127, 0, 0, 1)}, {});
    auto address = std::make_shared<JAddress>(resolver, u"gw.example", 0, Ipv6Address{});
    auto second = std::make_shared<SocketTakingStage>();
    ConnectPlan plan({directStage(address, listener.address.port(), true), second}, manager);

    run(plan);
    ASSERT_EQ("success", plan.outcome.waitForOutcome()) << plan.outcome.failureText();
    std::shared_ptr<JSocket> first;
    // The manager and its sockets are read on the loop thread, where the stages use them.
    loop.runOnLoop([&](IScheduler&) {
        first = manager->getSocket();
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(first, plan.stages[0]->getSocket());
        EXPECT_EQ(first, second->getSocket());
        EXPECT_EQ(1u | 16u, manager->getKinds());
        EXPECT_EQ(1u | 16u, first->getKindBits());
    });
    // Exactly one connection reached the listener; the non-waiting second accept shows that the
    // later stage reused it.
    EXPECT_TRUE(acceptOne(listener, 10));
    // The second stage made no connection of its own.
    EXPECT_FALSE(acceptOne(listener, 0));
    EXPECT_EQ(1, lookup.started());

    ConnectPlan again({std::make_shared<JDirectReconnectorStage>()}, manager);
    run(again);
    ASSERT_EQ("success", again.outcome.waitForOutcome()) << again.outcome.failureText();
    loop.runOnLoop([&](IScheduler&) {
        ASSERT_NE(nullptr, manager->getSocket());
        EXPECT_NE(first, manager->getSocket());
        EXPECT_EQ(manager->getSocket(), again.stages[0]->getSocket());
        // The first socket's handle is invalid after the reconnect, so the old socket did not stay
        // open next to the new one.
        EXPECT_EQ(net::kInvalidSocket, first->getSocketHandle());
    });
    EXPECT_TRUE(acceptOne(listener, 10));
    // The address choice ran again, with its lookup.
    EXPECT_EQ(2, lookup.started());
}

TEST_F(JSocketConnectManagerTest, RefusedConnectReportsTheSocketsPendingError)
{
    // A port bound without a listener: the connect is refused, and the port stays
    // taken, so that no other test's listener can get it meanwhile.
    const nettest::BoundSocket closedPort = nettest::bindLoopback(net::kAfInet, net::kSockStream, false);
    auto address = std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1), Ipv6Address{});
    ConnectPlan plan({directStage(address, closedPort.address.port(), false)}, manager);

    run(plan);
    // The plan result is 4002, while the failure text carries the socket's own error code.
    EXPECT_EQ("failed:4002", plan.outcome.waitForOutcome());
    const std::string text = plan.outcome.failureText();
    EXPECT_NE(std::string::npos, text.find("Connect failed, code=10061")) << text;
}

TEST_F(JSocketConnectManagerTest, AddressFailureIsAnIncompleteConnect)
{
    // With no name and an IPv4 of 0 there is nothing to connect to, so the plan fails during
    // address selection and the manager is left without a socket.
    auto address = std::make_shared<JAddress>(nullptr, QvString(), 0, Ipv6Address{});
    ConnectPlan plan({directStage(address, 80, false)}, manager);

    run(plan);
    EXPECT_EQ("failed:2013", plan.outcome.waitForOutcome());
    const std::string text = plan.outcome.failureText();
    EXPECT_NE(std::string::npos, text.find("Failed to obtain target address")) << text;
    EXPECT_NE(std::string::npos, text.find("Missing hostname")) << text;
    loop.runOnLoop([&](IScheduler&) { EXPECT_EQ(nullptr, manager->getSocket()); });
}

TEST_F(JSocketConnectManagerTest, CancelWithdrawsAndClosesTheSocketOfAConnectInProgress)
{
    // The listener's backlog is full, so the connect stays pending and the cancel hits it
    // mid-connect.
    const nettest::FullBacklogListener full = nettest::fullBacklogListener();

    auto address = std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1), Ipv6Address{});
    ConnectPlan plan({directStage(address, full.listener.address.port(), false)}, manager);
    run(plan);

    std::weak_ptr<JSocket> connecting;
    loop.runOnLoop([&](IScheduler&) {
        ASSERT_NE(nullptr, manager->getSocket());
        EXPECT_TRUE(manager->getSocket()->isConnectPending());
        connecting = manager->getSocket();
        // A cancel on the loop thread clears the manager's socket at once, before the cancelled
        // outcome is heard.
        plan.director.cancel();
        EXPECT_EQ(nullptr, manager->getSocket());
    });
    EXPECT_EQ("cancelled", plan.outcome.waitForOutcome());
    // Nothing holds the socket any more: the scheduler's socket monitor let it go.
    loop.runOnLoop([&](IScheduler&) { EXPECT_TRUE(connecting.expired()); });
    EXPECT_EQ(std::vector<std::string>{"cancelled"}, plan.outcome.outcomes());
}

// The held lookup lets the cancel happen before the address arrives; releasing the lookup later
// must not start a connect for the cancelled plan.
TEST_F(JSocketConnectManagerTest, LateAddressAfterCancelConnectsNothing)
{
    nettest::BoundSocket listener = nettest::bindLoopback(net::kAfInet, net::kSockStream);
    lookup.addName("gw.example", {ipv4Of(127, 0, 0, 1)}, {});
    lookup.holdLookups();
    auto address = std::make_shared<JAddress>(resolver, u"gw.example", 0, Ipv6Address{});
    ConnectPlan plan({directStage(address, listener.address.port(), true)}, manager);
    run(plan);
    ASSERT_TRUE(lookup.waitForStarted(1));
    loop.runOnLoop([&](IScheduler&) { plan.director.cancel(); });

    // A second plan on the same address hears the shared answer on the same loop.
    auto witnessManager =
        std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr));
    // Has its own manager, so any socket it makes stays apart from the cancelled plan's manager.
    ConnectPlan witness({directStage(address, listener.address.port(), true)}, witnessManager);
    run(witness);
    lookup.releaseAll();
    ASSERT_EQ("success", witness.outcome.waitForOutcome()) << witness.outcome.failureText();
    // An empty turn lets any work queued by the released answer run before the cancelled manager
    // is checked.
    loop.runOnLoop([](IScheduler&) {});
    loop.runOnLoop([&](IScheduler&) { EXPECT_EQ(nullptr, manager->getSocket()); });
    EXPECT_EQ(std::vector<std::string>{"cancelled"}, plan.outcome.outcomes());
    // Only the witness connected: one connection is waiting and there is no second one.
    EXPECT_TRUE(acceptOne(listener, 10));
    EXPECT_FALSE(acceptOne(listener, 0));
}

TEST_F(JSocketConnectManagerTest, WithoutASocketCreatorTheConnectFails)
{
    // Without a socket creator the manager cannot make a socket, so the first stage fails with
    // 2002 and socket creation is named in the text.
    auto bare = std::make_shared<JSocketConnectManager>();
    auto address = std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1), Ipv6Address{});
    ConnectPlan plan({directStage(address, 80, false)}, bare);
    run(plan);
    EXPECT_EQ("failed:2002", plan.outcome.waitForOutcome());
    EXPECT_NE(std::string::npos, plan.outcome.failureText().find("Socket creation failed"));
}

} // namespace
} // namespace sockets::jinet
