/*
 * Drives a JVerifyCoordinator over candidates held in a source JSpecCollector, with a
 * ScriptedPlanCompiler that decides by target port whether a candidate fails, connects at once or
 * runs a real plan. Verified candidates are read back from the results collector, and end reports
 * are read from VerifyOutcomeRecorder. The fixture wires every collaborator and the target before
 * any start call. The scheduler and the coordinator share one fake clock, so a test can spend the
 * time budget by hand.
 */
#include "sockets/JInet/Verify/JVerifyCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/IVerifyPolicy.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/sockets/JInet/Verify/VerifyTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet::verifytest {
namespace {

// The fixture maps this port to eConnectError in the compiler's failure table, so a candidate here
// fails at compile time and the walk moves on to the next candidate.
constexpr uint16 kFailingPort = 81;

// Clears the ping flag, as a run that wants every candidate really connected does.
class ClearPingPolicy final : public IVerifyPolicy
{
public:
    // With this policy set, the third test shows that a candidate whose ping flag was set is
    // compiled again instead of skipped.
    void prepare(const std::shared_ptr<JConnectionSpec>&, const std::shared_ptr<JSpecExtra>& extra) override
    {
        extra->ping = false;
    }
};

class JVerifyCoordinatorTest : public ::testing::Test
{
protected:
    JVerifyCoordinatorTest()
    {
        compiler->failures[kFailingPort] = QvNetworkError::eConnectError;
        coordinator->setSource(&source);
        coordinator->setResultCollector(&results);
        coordinator->setListener(listener);
        coordinator->setSpecCompiler(compiler);
        coordinator->setTarget(gatewayAddress(true), nullptr);
    }

    // Candidates on the ports, in that order.
    void submit(const std::vector<uint16>& ports)
    {
        // Each candidate gets its own extra carrying two ping times, which the first test reads
        // back to see which candidates had them dropped.
        for (const uint16 port : ports) {
            auto extra = std::make_shared<JSpecExtra>();
            extra->pingTimes = {5, 6};
            source.submitSpec(candidate(1, port), extra);
        }
    }

    std::vector<uint16> verifiedPorts() const
    {
        std::vector<uint16> ports;
        for (const JSpecCollector::Entry& entry : results.getEntries()) ports.push_back(entry.spec->targetPort);
        return ports;
    }

    std::shared_ptr<jscheduler::test::FakeSchedulerClock> clock = std::make_shared<jscheduler::test::FakeSchedulerClock>();
    jscheduler::JScheduler scheduler{clock};
    JSpecCollector source;
    JSpecCollector results;
    std::shared_ptr<VerifyOutcomeRecorder> listener = std::make_shared<VerifyOutcomeRecorder>();
    std::shared_ptr<ScriptedPlanCompiler> compiler = std::make_shared<ScriptedPlanCompiler>();
    // The coordinator takes its tick clock from the same fake clock as the scheduler, so
    // clock->advance moves the budget seen by both.
    std::shared_ptr<JVerifyCoordinator> coordinator = std::make_shared<JVerifyCoordinator>(clock->getTickClock());
};

TEST_F(JVerifyCoordinatorTest, StopsAtTheFirstVerifiedCandidate)
{
    submit({kFailingPort, 8200, 443});

    // No scheduler turn follows: empty plans connect at once, so the whole walk and its finished
    // report happen inside start.
    coordinator->start(scheduler, 60000);

    EXPECT_EQ(std::vector<std::string>{"finished"}, listener->calls);
    EXPECT_EQ(std::vector<uint16>{8200}, verifiedPorts());
    // Trace: port 81 is compiled and fails, 8200 compiles to an empty plan and is verified, and
    // the walk stops there, so 443 is never compiled.
    EXPECT_EQ(2, compiler->compiles);
    // Earlier ping times are dropped before a candidate is verified.
    EXPECT_EQ(0u, source.getEntry(0).extra->pingTimes.size());
    EXPECT_TRUE(source.getEntry(2).extra->pingTimes.size() == 2u);
}

TEST_F(JVerifyCoordinatorTest, GoesOnAfterASuccessWhenToldAndKeepsTheSourceOrder)
{
    submit({443, kFailingPort, 8200});
    coordinator->setContinueAfterSuccess(true);

    coordinator->start(scheduler, 60000);

    EXPECT_EQ(std::vector<std::string>{"finished"}, listener->calls);
    EXPECT_EQ((std::vector<uint16>{443, 8200}), verifiedPorts());
    EXPECT_EQ(3, compiler->compiles);
}

TEST_F(JVerifyCoordinatorTest, AnAlreadyVerifiedCandidateConnectsOnlyWhenThePolicyClearsItsPing)
{
    submit({443});
    // With ping already set, the first run compiles nothing yet still puts 443 into the results,
    // as the final two entries show.
    source.getEntry(0).extra->ping = true;

    coordinator->start(scheduler, 60000);
    EXPECT_EQ(0, compiler->compiles);

    coordinator->setPolicy(std::make_shared<ClearPingPolicy>());
    coordinator->start(scheduler, 60000);
    EXPECT_EQ(1, compiler->compiles);
    EXPECT_TRUE(source.getEntry(0).extra->ping);
    EXPECT_EQ((std::vector<std::string>{"finished", "finished"}), listener->calls);
    EXPECT_EQ((std::vector<uint16>{443, 443}), verifiedPorts());
}

TEST_F(JVerifyCoordinatorTest, WhenTheBudgetRunsOutTheRunningVerificationStopsAndTheWalkEnds)
{
    // A connect that never completes (the listener's backlog is full), then a candidate that would connect.
    const platform::net::nettest::FullBacklogListener full = platform::net::nettest::fullBacklogListener();
    compiler->realPorts.insert(full.listener.address.port());
    coordinator->setConfig(test::testInetConfig());
    coordinator->setTarget(std::make_shared<JAddress>(nullptr, QvString(), jscheduler::test::ipv4Of(127, 0, 0, 1),
                                                      jscheduler::Ipv6Address{}),
                           nullptr);
    submit({full.listener.address.port(), 443});

    coordinator->start(scheduler, 10000);
    // Moving the fake clock by the whole budget and taking one turn stops the hanging connect, so
    // the walk ends without compiling 443 and nothing is verified.
    clock->advance(10000);
    scheduler.runOnce(0);

    EXPECT_EQ(std::vector<std::string>{"finished"}, listener->calls);
    EXPECT_EQ(1, compiler->compiles);
    EXPECT_EQ(0u, results.count());
}

TEST_F(JVerifyCoordinatorTest, AnEmptySourceOrASpentBudgetFinishesAtOnce)
{
    // The source is still empty, so this start reports finished at once; the second start has a
    // candidate but a zero budget and compiles nothing.
    coordinator->start(scheduler, 60000);
    submit({443});
    coordinator->start(scheduler, 0);

    EXPECT_EQ((std::vector<std::string>{"finished", "finished"}), listener->calls);
    EXPECT_EQ(0, compiler->compiles);
    EXPECT_EQ(0u, results.count());
}

} // namespace
} // namespace sockets::jinet::verifytest
