/*
 * Tests the connector stage base against a scripted connect manager and a scripted protocol step.
 * Each test adds stages that share one fake manager to a director, starts the director on the
 * scheduler, then drives the manager by hand. A delivered socket goes to the stage's
 * onSocketReady, whose scripted step decides the director's outcome. Connect failures and cancels
 * are read back through the recording listener. The last test also checks that a stage's report
 * stops the socket's monitoring on the scheduler.
 */
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/Stages/JConnectStageBase.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/sockets/JScheduler/Stages/StageTestSupport.h"

namespace sockets::jinet {
namespace {

using jscheduler::ISocketConnectManagerListener;
using jscheduler::JScheduler;
using jscheduler::JSocket;
using jscheduler::JStageDirector;
using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::HandleSocket;
using jscheduler::test::RecordingDirectorListener;
using Outcomes = std::vector<std::string>;

// A connect manager that keeps to its contract: one answer per start, none after
// cancel; the test decides when and what it answers.
class FakeConnectManager final : public jscheduler::ISocketConnectManager
{
public:
    // The address source is ignored; sockets come only from deliver or from connectedSocket.
    void setAddressSource(std::shared_ptr<IAddressSource>, uint16) override {}
    // OR-ing keeps every bit any stage has added; after one setConnectManager the first test reads
    // 16 here.
    void addKindBits(uint32 bits) override { kindBits |= bits; }
    // Each start replaces the stored listener, so only the stage that started last receives
    // deliver and failWith.
    void start(jscheduler::IScheduler& scheduler, std::weak_ptr<ISocketConnectManagerListener> listener) override
    {
        ++starts;
        startedOn = &scheduler;
        _listener = std::move(listener);
        // With connectedSocket set, the answer arrives from inside start, before start returns to
        // the stage.
        if (connectedSocket) deliver(connectedSocket);
    }
    void close() override {}
    void cancel() override
    {
        // Dropping the listener keeps a cancelled manager silent: deliver and failWith then find
        // nothing to lock.
        ++cancels;
        _listener.reset();
    }

    void deliver(const std::shared_ptr<JSocket>& socket)
    {
        // A listener that has expired or was reset makes this a no-op.
        if (auto listener = _listener.lock()) listener->onConnected(socket);
    }
    void failWith(const QvResult& result)
    {
        if (auto listener = _listener.lock()) listener->onConnectFailed(result);
    }

    std::shared_ptr<JSocket> connectedSocket;   // handed over at start when set
    uint32 kindBits = 0;
    int starts = 0;
    int cancels = 0;
    // Lets a test check that the manager was started on the director's scheduler.
    jscheduler::IScheduler* startedOn = nullptr;

private:
    // Held as a weak_ptr, so the manager takes no ownership of its listener.
    std::weak_ptr<ISocketConnectManagerListener> _listener;
};

// A socket stage whose protocol step the test decides.
class ScriptedConnectStage final : public JConnectStageBase
{
public:
    // wait leaves the stage running after the socket arrives, so a test can cancel it during its
    // protocol step.
    enum class Step { wait, complete, fail, timeOut };

    // The kind given to the base is what getStageKind reports.
    explicit ScriptedConnectStage(Step step) : JConnectStageBase(JStageKind::eTls), _step(step) {}

    int socketsReady = 0;

protected:
    void onSocketReady() override
    {
        // Counts how often the base handed a socket on; one per delivered socket is expected.
        ++socketsReady;
        switch (_step) {
        case Step::complete: reportComplete(); break;
        case Step::fail: reportFailure(QvResult(QvError::eBadFormat, u"bad reply")); break;
        case Step::timeOut: reportTimeout(); break;
        case Step::wait: break;
        }
    }

private:
    Step _step;
};

// Counts readiness events, so a test can see whether a socket is still being monitored.
class CountingSocketEvents final : public jscheduler::ISocketEvent
{
public:
    void onSocketEvent(const std::shared_ptr<JSocket>&, uint32) override { ++events; }
    int events = 0;
};

class JConnectorStageBaseTest : public ::testing::Test
{
protected:
    JConnectorStageBaseTest() { director.setListener(&listener); }

    std::shared_ptr<ScriptedConnectStage> addStage(ScriptedConnectStage::Step step)
    {
        auto stage = std::make_shared<ScriptedConnectStage>(step);
        // setConnectManager is where the stage adds its kind bits, and every stage added here
        // shares the fixture's one manager.
        stage->setConnectManager(manager);
        director.addStage(stage);
        return stage;
    }

    // Members initialise in declaration order: clock comes first because scheduler and director
    // read it, and listener precedes director, whose constructor body registers it.
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    RecordingDirectorListener listener;
    JStageDirector director{clock->getTickClock()};
    std::shared_ptr<FakeConnectManager> manager = std::make_shared<FakeConnectManager>();
};

TEST_F(JConnectorStageBaseTest, DeliveredSocketGoesToTheProtocolStep)
{
    auto stage = addStage(ScriptedConnectStage::Step::complete);
    EXPECT_EQ(16u, manager->kindBits);
    EXPECT_EQ(JStageKind::eTls, stage->getStageKind());

    // Starting only starts the manager; there is no outcome until the manager answers.
    director.start(scheduler, 1000);
    EXPECT_EQ(1, manager->starts);
    EXPECT_EQ(&scheduler, manager->startedOn);
    EXPECT_TRUE(listener.outcomes.empty());

    auto socket = std::make_shared<JSocket>();
    manager->deliver(socket);
    EXPECT_EQ(socket, stage->getSocket());
    EXPECT_EQ(1, stage->socketsReady);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
}

TEST_F(JConnectorStageBaseTest, ConnectedSocketHandedOverAtStartFinishesInsideStart)
{
    manager->connectedSocket = std::make_shared<JSocket>();
    addStage(ScriptedConnectStage::Step::complete);
    addStage(ScriptedConnectStage::Step::complete);
    director.start(scheduler, 1000);
    // Both stages share the manager, so the second stage's start counts as a second start, and the
    // whole plan ends before director.start returns.
    EXPECT_EQ(2, manager->starts);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
}

TEST_F(JConnectorStageBaseTest, ProtocolAndConnectFailuresReachTheDirectorUnchanged)
{
    auto stage = addStage(ScriptedConnectStage::Step::fail);
    director.start(scheduler, 1000);
    manager->deliver(std::make_shared<JSocket>());
    EXPECT_EQ(Outcomes{"failed:2017"}, listener.outcomes);

    // The director accepts a new start after a failed run; this time the manager fails, not the
    // protocol step.
    director.start(scheduler, 1000);
    manager->failWith(QvResult(QvNetworkError::eConnectError, u"connect error"));
    EXPECT_EQ((Outcomes{"failed:2017", "failed:4002"}), listener.outcomes);
    // The listener receives the manager's own result, message included.
    EXPECT_EQ(std::u16string(u"connect error"), std::u16string(listener.lastFailure.getMessage()));
}

TEST_F(JConnectorStageBaseTest, ProtocolTimeOutIsTheRunsTimeOut)
{
    addStage(ScriptedConnectStage::Step::timeOut);
    director.start(scheduler, 1000);
    manager->deliver(std::make_shared<JSocket>());
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
}

TEST_F(JConnectorStageBaseTest, CancelReachesTheManagerOnlyWhileConnecting)
{
    addStage(ScriptedConnectStage::Step::wait);
    director.start(scheduler, 1000);
    // The stage is still connecting, so cancel is passed to the manager.
    director.cancel();
    EXPECT_EQ(1, manager->cancels);
    EXPECT_EQ(Outcomes{"cancelled"}, listener.outcomes);
    // The cancelled manager no longer answers.
    manager->deliver(std::make_shared<JSocket>());
    EXPECT_EQ(Outcomes{"cancelled"}, listener.outcomes);

    director.start(scheduler, 1000);
    // Once the socket is delivered, the stage waits in its protocol step.
    manager->deliver(std::make_shared<JSocket>());
    director.cancel();
    // Cancelling in the protocol step ends the run without touching the manager, so cancels stays
    // at 1.
    EXPECT_EQ(1, manager->cancels);
    EXPECT_EQ((Outcomes{"cancelled", "cancelled"}), listener.outcomes);
}

TEST_F(JConnectorStageBaseTest, StageWithoutManagerFails)
{
    auto stage = std::make_shared<ScriptedConnectStage>(ScriptedConnectStage::Step::complete);
    director.addStage(stage);
    director.start(scheduler, 1000);
    // A stage with no connect manager fails inside start, without any socket.
    EXPECT_EQ(Outcomes{"failed:2007"}, listener.outcomes);
}

TEST_F(JConnectorStageBaseTest, ReportWithdrawsTheSocketFromTheSocketMonitor)
{
    namespace nettest = platform::net::nettest;
    nettest::ConnectedPair pair = nettest::connectLoopbackPair();
    auto socket = std::make_shared<HandleSocket>(pair.client.get());
    auto events = std::make_shared<CountingSocketEvents>();
    // The socket is watched directly before any stage owns it, and readable events are counted.
    ASSERT_TRUE(socket->monitor(scheduler, jscheduler::ISocketEvent::kReadable, events).succeeded());
    ASSERT_EQ(1, platform::net::sendSocket(pair.server.get(), "x", 1));
    // One run sees the pending byte and counts one event.
    scheduler.runOnce(0);
    ASSERT_EQ(1, events->events);

    addStage(ScriptedConnectStage::Step::complete);
    director.start(scheduler, 1000);
    manager->deliver(socket);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);

    // The byte is still unread, yet the socket is no longer watched.
    scheduler.runOnce(0);
    EXPECT_EQ(1, events->events);
}

} // namespace
} // namespace sockets::jinet
