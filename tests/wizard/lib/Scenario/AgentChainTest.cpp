/*
 * Runs one agent chain over fake start functions for three table rows and checks its results.
 * Detection, the secure communications test, the range download and the range test each have a
 * fake start. Each fake records its call and ends its task through `library.post`. The agents are
 * linked by two collectors: `found` takes what detection reports and feeds the secure
 * communications agent, and `verified` takes what that agent passes and feeds both the download
 * and the range test. The manager reports on `listener`. After the inner scope closes, the test
 * compares the recorded call sequence and the step total with the row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/ProcessThreads.h"
#include "tests/wizard/lib/Scenario/AgentSequenceRecorder.h"
#include "tests/wizard/lib/Scenario/EndThreads.h"
#include "wizard/lib/Impl/WizCdaSettings.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Scenario/CAgentManager.h"
#include "wizard/lib/Scenario/CIpRangeTestAgent.h"
#include "wizard/lib/Scenario/COrloCdaAgent.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"
#include "wizard/lib/Scenario/CQvRpcAgent.h"
#include "wizard/lib/Scenario/CQvRpcIpRangeDownloadAgent.h"

namespace {

// A standard chain over fake hosts: detection finds three specs, the secure
// communications test ends with the row's result, the download delivers the row's
// ranges, and each test ends on the library thread.
TEST(AgentChainTest, DetectionRpcDownloadAndRangeTestPassTheirResultsOn)
{
    // The manager that goes last may go on its semaphore's worker, which then ends unjoined.
    const qvtest::ThreadsEndWithScope threads;
    // One row: `calls` is the exact call sequence expected, and `steps` is the step total the
    // listener must end with. A row leaves out the agents that must never start.
    struct Case
    {
        const char* name;
        int32 rpcResult;
        size_t ranges;
        std::vector<std::string> calls;
        int32 steps;
    } cases[] = {
        {"three specs and 25 ranges", QvError::eNoError, 25,
         {"cda 20000 TCP 127.0.48.10 gw.test 443 80", "rpc 20000 TCP 127.0.48.10 gw.test 443 80 spec0",
          "download 20000 TCP 127.0.48.10 gw.test 443 80 spec0", "probe 20000 ranges25 443 80 spec0 cost10"},
         COrloCdaAgent::kSteps + CQvRpcAgent::kSteps + CQvRpcIpRangeDownloadAgent::kSteps + CIpRangeTestAgent::kSteps},
        {"a download without ranges", QvError::eNoError, 0,
         {"cda 20000 TCP 127.0.48.10 gw.test 443 80", "rpc 20000 TCP 127.0.48.10 gw.test 443 80 spec0",
          "download 20000 TCP 127.0.48.10 gw.test 443 80 spec0"},
         COrloCdaAgent::kSteps + CQvRpcAgent::kSteps + CQvRpcIpRangeDownloadAgent::kSteps},
        {"a failed secure communications test", QvError::eTimeout, 25,
         {"cda 20000 TCP 127.0.48.10 gw.test 443 80", "rpc 20000 TCP 127.0.48.10 gw.test 443 80 spec0"},
         COrloCdaAgent::kSteps + CQvRpcAgent::kSteps},
    };
    // Every recorded call repeats this budget, type, address, name and ports, so a wrong argument
    // shows up as a string mismatch.
    const AgentGateway gateway{20000, u"TCP", u"127.0.48.10", u"gw.test", {443, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<WizConnectionSpecView>> specs;
        for (int i = 0; i < 3; ++i)
            specs.push_back(std::make_shared<WizConnectionSpecView>(std::make_shared<sockets::jinet::ConnectionSpec>()));
        // Maps a spec back to its index by pointer identity, so the records name which of the
        // three specs each agent got.
        auto specName = [&](const std::shared_ptr<WizConnectionSpecView>& spec) {
            for (size_t i = 0; i < specs.size(); ++i)
                if (specs[i] == spec) return " spec" + std::to_string(i);
            return std::string(" unknown spec");
        };
        auto serverText = [](uint32 budget, const QvString& type, const QvString& ipv4, const QvString& name,
                             const std::vector<uint32>& ports) {
            std::string text = " " + std::to_string(budget) + " " + qvtest::agentText(type) + " " +
                               qvtest::agentText(ipv4) + " " + qvtest::agentText(name);
            for (uint32 port : ports) text += " " + std::to_string(port);
            return text;
        };

        std::mutex callLock;
        std::vector<std::string> calls;
        // Starts and posted tasks can run on different threads, so the shared record is guarded.
        auto record = [&](std::string call) {
            std::lock_guard guard(callLock);
            calls.push_back(std::move(call));
        };
        const auto settings = std::make_shared<WizCdaSettings>();
        const auto listener = std::make_shared<qvtest::AgentSequenceRecorder>();
        {
            // Everything that posts to `library` lives in this scope, so the posted tasks and
            // agents are gone before `calls` is read below.
            qvtest::EndThreads library(1, false);
            // Declared before it is assigned, because the probe lambda captures `rangeTest` by
            // reference and reads its cost from inside its own start.
            std::shared_ptr<CIpRangeTestAgent> rangeTest;
            rangeTest = CIpRangeTestAgent::create(
                [&](uint32 budget, const std::vector<WizAddressRange>& ranges, const std::vector<uint32>& ports,
                    const std::shared_ptr<WizConnectionSpecView>& spec, const std::shared_ptr<IWizTaskListener>& task) {
                    std::string call = "probe " + std::to_string(budget) + " ranges" + std::to_string(ranges.size());
                    for (uint32 port : ports) call += " " + std::to_string(port);
                    // With 25 ranges the recorded cost is 10, the same cap the check below
                    // expects.
                    record(call + specName(spec) + " cost" + std::to_string(rangeTest->getResourceCost()));
                    library.post([task] { task->handleFinished(QvResult(QvError::eNoError)); });
                    return QvResult(QvError::eNoError);
                },
                gateway.budgetMs, gateway.ports);
            const auto download = CQvRpcIpRangeDownloadAgent::create(
                [&](uint32 budget, const QvString& type, const QvString& ipv4, const QvString& name,
                    const std::vector<uint32>& ports, const std::shared_ptr<WizConnectionSpecView>& spec,
                    const std::shared_ptr<IWizRangeTaskListener>& task) {
                    record("download" + serverText(budget, type, ipv4, name, ports) + specName(spec));
                    // The row's count of identical ranges; with 0 ranges the probe never starts
                    // and no probe call is recorded.
                    const std::vector<WizAddressRange> ranges(c.ranges, WizAddressRange{u"127.0.48.30", u"", u"range"});
                    library.post([task, ranges] {
                        task->rangesReceived(ranges);
                        task->handleFinished(QvResult(QvError::eNoError));
                    });
                    return QvResult(QvError::eNoError);
                },
                gateway, rangeTest);
            const auto rpc = CQvRpcAgent::create(
                [&](uint32 budget, const QvString& type, const QvString& ipv4, const QvString& name,
                    const std::vector<uint32>& ports, const std::shared_ptr<WizConnectionSpecView>& spec,
                    const std::shared_ptr<IWizTaskListener>& task) {
                    record("rpc" + serverText(budget, type, ipv4, name, ports) + specName(spec));
                    // A timeout here means `verified` receives nothing, so neither the download
                    // nor the range test starts.
                    library.post([task, result = c.rpcResult] { task->handleFinished(QvResult(result)); });
                    return QvResult(QvError::eNoError);
                },
                gateway);
            const auto cda = COrloCdaAgent::create(
                [&](uint32 budget, const QvString& type, const QvString& ipv4, const QvString& name,
                    const std::vector<uint32>& ports, const IWizCdaSettingsReader& given,
                    const std::shared_ptr<IWizCdaTaskListener>& task) {
                    // The detection start must get the same settings object given to `create`, not
                    // a copy.
                    EXPECT_EQ(&given, static_cast<const IWizCdaSettingsReader*>(settings.get()));
                    record("cda" + serverText(budget, type, ipv4, name, ports));
                    // `specs` is captured by value so the posted task reports the three specs in
                    // order.
                    library.post([task, specs] {
                        for (const auto& spec : specs) task->specFound(spec);
                        task->handleFinished(QvResult(QvError::eNoError));
                    });
                    return QvResult(QvError::eNoError);
                },
                gateway, settings);

            const auto found = std::make_shared<COrloConnectionSpecCollector>();
            const auto verified = std::make_shared<COrloConnectionSpecCollector>();
            // The collector passes only its first spec to each listener, so later agents see
            // `spec0` only.
            cda->setSpecCollector(found);
            found->addListener(rpc);
            rpc->setOutputCollector(verified);
            verified->addListener(download);
            verified->addListener(rangeTest);

            // Ten units. All four agents are added before `start`, in the order of the chain.
            const std::shared_ptr<CAgentManager> manager = CAgentManager::create(10);
            for (const std::shared_ptr<IScenarioAgent>& agent :
                 std::initializer_list<std::shared_ptr<IScenarioAgent>>{cda, rpc, download, rangeTest})
                manager->addAgent(agent);
            manager->start(listener);
            // Fails the row instead of hanging if the sequence does not finish within ten seconds.
            ASSERT_TRUE(listener->waitFinished());

            // `found` keeps all three specs in detection order, even though it passed on only one.
            EXPECT_EQ(found->copySpecs(), specs);
            // One verified spec after a passing secure communications test, none after a timeout.
            EXPECT_EQ(verified->copySpecs().size(), c.rpcResult == QvError::eNoError ? 1u : 0u);
            // Cost is min(ranges, 10) when verification passes: 25 gives 10, 0 gives 0, and a
            // timeout gives 0 whatever the range count.
            EXPECT_EQ(rangeTest->getResourceCost(), static_cast<int32>(std::min<size_t>(c.ranges, 10)) *
                                                        (c.rpcResult == QvError::eNoError ? 1 : 0));
        }
        // Compared only after the scope, because the last calls may be recorded on the library
        // thread.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(listener->finishedCount(), 1);
        // Steps add up only for the agents that started, as each row's sum shows.
        EXPECT_EQ(listener->steps(), c.steps);
    }
}

} // namespace
