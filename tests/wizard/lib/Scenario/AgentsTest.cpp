#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "tests/support/ProcessThreads.h"
#include "tests/wizard/lib/Scenario/AgentSequenceRecorder.h"
#include "wizard/lib/Scenario/CAgentManager.h"
#include "wizard/lib/Scenario/CDnsAgent.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"
#include "wizard/lib/Scenario/CUdpAgent.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the library's hosts: records each start with its arguments, keeps
// the listeners so the test ends each task, and refuses a start when told to.
class FakeAgentHosts
{
public:
    QvResult started(std::string call, const std::shared_ptr<IWizTaskListener>& listener, bool refuse)
    {
        std::lock_guard guard(_lock);
        _calls.push_back(std::move(call));
        _changed.notify_all();
        if (refuse) return QvResult(QvError::eNotInitialized);
        _listeners.push_back(listener);
        return QvResult(QvError::eNoError);
    }
    bool waitCalls(size_t count)
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, 10s, [&] { return _calls.size() >= count; });
    }
    // Ends every test started so far, as the library does on one of its threads.
    void endAll(const QvResult& result)
    {
        std::vector<std::shared_ptr<IWizTaskListener>> listeners;
        {
            std::lock_guard guard(_lock);
            listeners.swap(_listeners);
        }
        for (const auto& listener : listeners) EXPECT_EQ(listener->handleFinished(result).getCode(), QvError::eNoError);
    }
    std::vector<std::string> calls()
    {
        std::lock_guard guard(_lock);
        return _calls;
    }

    CDnsAgent::StartTest dns(bool refuse = false)
    {
        return [this, refuse](const QvString& hostName, const std::shared_ptr<IWizTaskListener>& listener) {
            return started("dns " + qvtest::agentText(hostName), listener, refuse);
        };
    }
    CUdpAgent::StartTest udp(bool refuse = false)
    {
        return [this, refuse](const QvString& type, const QvString& ipv4, const QvString& name,
                              const std::vector<uint32>& ports, const std::shared_ptr<IWizTaskListener>& listener) {
            std::string call = "udp " + qvtest::agentText(type) + " " + qvtest::agentText(ipv4) + " " +
                               qvtest::agentText(name);
            for (uint32 port : ports) call += " " + std::to_string(port);
            return started(std::move(call), listener, refuse);
        };
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _calls;
    std::vector<std::shared_ptr<IWizTaskListener>> _listeners;
};

const CUdpAgent::Server kAgentUdpServer{u"UDP", u"127.0.48.20", u"udp.test", {3478, 3479}};

TEST(AgentsTest, UdpStartsAtOnceAndDnsOnItsGrantWithTheirArgumentsInOrder)
{
    // The manager that goes last may go on its semaphore's worker, which then ends unjoined.
    const qvtest::ThreadsEndWithScope threads;
    FakeAgentHosts hosts;
    const auto listener = std::make_shared<qvtest::AgentSequenceRecorder>();
    const std::shared_ptr<CAgentManager> manager = CAgentManager::create(10);
    manager->addAgent(CUdpAgent::create(hosts.udp(), kAgentUdpServer));
    manager->addAgent(CDnsAgent::create(hosts.dns(), u"www.product.test"));
    EXPECT_EQ(manager->getStepCount(), CUdpAgent::kSteps + CDnsAgent::kSteps);
    manager->start(listener);
    // The UDP test starts inside start, before the first grant pass could run.
    ASSERT_FALSE(hosts.calls().empty());
    EXPECT_EQ(hosts.calls().front(), "udp UDP 127.0.48.20 udp.test 3478 3479");
    ASSERT_TRUE(hosts.waitCalls(2));
    EXPECT_EQ(hosts.calls().back(), "dns www.product.test");
    EXPECT_EQ(listener->finishedCount(), 0);

    hosts.endAll(QvResult(QvError::eNoError));
    ASSERT_TRUE(listener->waitFinished());
    EXPECT_EQ(listener->finishedCount(), 1);
    EXPECT_EQ(listener->steps(), CUdpAgent::kSteps + CDnsAgent::kSteps);
}

// Refused starts end their agents at once and keep no units: with a single unit,
// the accepted DNS test still runs whichever agent the unit is offered to first.
TEST(AgentsTest, ARefusedStartCountsAsStartedAndEndedAndLeavesItsUnitFree)
{
    // The manager that goes last may go on its semaphore's worker, which then ends unjoined.
    const qvtest::ThreadsEndWithScope threads;
    FakeAgentHosts hosts;
    const auto listener = std::make_shared<qvtest::AgentSequenceRecorder>();
    const std::shared_ptr<CAgentManager> manager = CAgentManager::create(1);
    manager->addAgent(CUdpAgent::create(hosts.udp(true), kAgentUdpServer));
    manager->addAgent(CDnsAgent::create(hosts.dns(true), u"refused.test"));
    manager->addAgent(CDnsAgent::create(hosts.dns(), u"accepted.test"));
    manager->start(listener);

    ASSERT_TRUE(hosts.waitCalls(2));
    hosts.endAll(QvResult(QvError::eNoError));
    ASSERT_TRUE(hosts.waitCalls(3));
    hosts.endAll(QvResult(QvError::eNoError));
    ASSERT_TRUE(listener->waitFinished());
    EXPECT_EQ(listener->finishedCount(), 1);
    EXPECT_EQ(listener->steps(), CUdpAgent::kSteps + 2 * CDnsAgent::kSteps);
    EXPECT_EQ(hosts.calls().size(), 3u);
}

class RecordingSpecSink : public ISpecSink
{
public:
    void setSpec(const std::shared_ptr<WizConnectionSpecView>& spec) override { received.push_back(spec); }
    std::vector<std::shared_ptr<WizConnectionSpecView>> received;
};

TEST(AgentsTest, CollectorKeepsEverySpecAndPassesOnlyTheFirstToEachListener)
{
    COrloConnectionSpecCollector collector;
    const auto first = std::make_shared<RecordingSpecSink>();
    const auto second = std::make_shared<RecordingSpecSink>();
    collector.addListener(first);
    collector.addListener(second);
    std::vector<std::shared_ptr<WizConnectionSpecView>> specs;
    for (int i = 0; i < 3; ++i) {
        specs.push_back(std::make_shared<WizConnectionSpecView>(std::make_shared<sockets::jinet::ConnectionSpec>()));
        collector.submitSpec(specs.back());
    }
    EXPECT_EQ(collector.copySpecs(), specs);
    for (const auto& sink : {first, second}) {
        ASSERT_EQ(sink->received.size(), 1u);
        EXPECT_EQ(sink->received.front(), specs.front());
    }
}

} // namespace
