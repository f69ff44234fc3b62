/*
 * Tests CTestScenario over a RecordingInstance wrapped in a CWizInstanceOwner, both created fresh
 * by the fixture for each test. One test checks the found and verified registries. Another checks
 * that the credential UI, cancel and store reach the instance in order. Others run a sequence of
 * an InstantAgent, which ends inside start, drop a listener before its reports arrive, and cancel
 * while a DNS agent's test runs with a detection agent queued. StartedTests stands in for the
 * library calls of the real agents. It records each test's name and listener so the test body can
 * end a test when it chooses.
 */
#include "wizard/lib/Scenario/CTestScenario.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "tests/wizard/lib/Scenario/RecordingInstance.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizCdaSettings.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Scenario/CDnsAgent.h"
#include "wizard/lib/Scenario/COrloCdaAgent.h"
#include "wizard/lib/Scenario/CWizInstanceOwner.h"
#include "wizard/lib/Scenario/IConnectionSpecCollection.h"
#include "wizard/lib/Scenario/ITestSequenceListener.h"

namespace {

class EmptyCollection : public IConnectionSpecCollection
{
public:
    std::vector<std::shared_ptr<WizConnectionSpecView>> copySpecs() override { return {}; }
};

class ScenarioFixture : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingInstance> instance = std::make_shared<RecordingInstance>();
    std::shared_ptr<CTestScenario> scenario = CTestScenario::create(std::make_shared<CWizInstanceOwner>(instance));
};

TEST_F(ScenarioFixture, RegistriesKeepTheFirstObjectOfAKeyAndAnswerNotFoundForOthers)
{
    const auto first = std::make_shared<EmptyCollection>();
    const auto second = std::make_shared<EmptyCollection>();
    using Register = QvResult (CTestScenario::*)(int32, CTestScenario::Collection);
    using Get = QvResult (CTestScenario::*)(int32, CTestScenario::Collection&);
    struct Registry
    {
        const char* name;
        Register registerAt;
        Get getAt;
    } registries[] = {{"found", &CTestScenario::registerFound, &CTestScenario::getFound},
                      {"verified", &CTestScenario::registerVerified, &CTestScenario::getVerified}};
    for (const Registry& registry : registries) {
        SCOPED_TRACE(registry.name);
        // Member pointers let one loop run the same checks on both registries.
        EXPECT_EQ(((*scenario).*registry.registerAt)(1, first).getCode(), 2000);
        // A second object at key 1 answers 2009 and leaves the first in place.
        EXPECT_EQ(((*scenario).*registry.registerAt)(1, second).getCode(), 2009);
        CTestScenario::Collection out;
        // Key 0 was never registered, so the call answers 2008 and leaves out null.
        EXPECT_EQ(((*scenario).*registry.getAt)(0, out).getCode(), 2008);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(((*scenario).*registry.getAt)(1, out).getCode(), 2000);
        EXPECT_EQ(out, first);
    }
}

class NoPrompt : public IWizCredentialUI
{
public:
    QvResult promptCredentials(const QvString&, const QvString&, sockets::jinet::JUserCredentials&) override
    {
        // Refuses with 2001 without prompting.
        return QvResult(2001);
    }
    QvResult cancelPrompt() override { return QvResult(2000); }
};

TEST_F(ScenarioFixture, PassesCredentialUiCancelAndStoreToTheInstance)
{
    const auto ui = std::make_shared<NoPrompt>();
    EXPECT_EQ(scenario->setCredentialUI(ui).getCode(), 2000);
    EXPECT_EQ(instance->ui, ui);
    // The recorded calls show the instance sees cancel as reset.
    EXPECT_EQ(scenario->cancel().getCode(), 2000);

    const sockets::jinet::ConnectionSpec spec{};
    instance->storeAnswer = 2005;
    // The instance's answer 2005 comes back unchanged, and the 0 reaches storeConnectionSpec as
    // false for the second installer.
    EXPECT_EQ(scenario->storeSpec(spec, 0).getCode(), 2005);
    EXPECT_FALSE(instance->storedWithSecondInstaller);
    // Exactly these calls, in this order, and no others.
    EXPECT_EQ(instance->calls, (std::vector<std::string>{"setCredentialUI", "reset", "storeConnectionSpec"}));
}

// An agent without units whose test ends as soon as it starts.
class InstantAgent : public IScenarioAgent
{
public:
    void start(const std::shared_ptr<IAgentOwner>& owner, const std::shared_ptr<CResourceSemaphore>&) override
    {
        // Both reports come from inside start, before it returns to the scenario.
        owner->agentStarted(*this);
        owner->agentFinished(*this);
    }
    int32 getStepCount() override { return 2; }
};

class SequenceRecorder : public ITestSequenceListener
{
public:
    std::atomic<int32> steps{0};
    std::atomic<int> finished{0};
    void addSteps(int32 added) override { steps += added; }
    void handleFinished() override { ++finished; }
};

TEST_F(ScenarioFixture, ASequenceOfOneAgentWithoutUnitsFinishesWhenItEnds)
{
    EXPECT_EQ(scenario->addAgent(std::make_shared<InstantAgent>()).getCode(), 2000);
    EXPECT_EQ(scenario->getStepCount(), 2);
    const auto listener = std::make_shared<SequenceRecorder>();
    EXPECT_EQ(scenario->start(listener).getCode(), 2000);
    // Polls for about five seconds, since the end may arrive on another thread.
    for (int i = 0; i < 5000 && listener->finished == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(listener->finished, 1);
    // The agent never calls addSteps, so the 2 counted steps come from the scenario using its step
    // count.
    EXPECT_EQ(listener->steps, 2);
}

TEST_F(ScenarioFixture, ASequenceWhoseListenerIsGoneDropsItsReports)
{
    scenario->addAgent(std::make_shared<InstantAgent>());
    // The listener is a temporary that nothing else keeps. The addSteps and finished calls below
    // must be dropped without reaching it.
    EXPECT_EQ(scenario->start(std::make_shared<SequenceRecorder>()).getCode(), 2000);
    scenario->addSteps(1);
    scenario->finished();
}

// The tests the agents start, recorded by name; each keeps its listener so the
// test can end it when it likes.
class StartedTests
{
public:
    QvResult record(const std::string& name, std::shared_ptr<IWizTaskListener> listener)
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _names.push_back(name);
        _listeners.push_back(std::move(listener));
        _changed.notify_all();
        return QvResult(2000);
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(_lock);
        // Answers false if fewer than count tests started within 30 seconds.
        return _changed.wait_for(guard, std::chrono::seconds(30), [&] { return _names.size() >= count; });
    }
    std::vector<std::string> names()
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _names;
    }
    std::shared_ptr<IWizTaskListener> listener(std::size_t index)
    {
        const std::lock_guard<std::mutex> guard(_lock);
        return _listeners.at(index);
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _names;
    std::vector<std::shared_ptr<IWizTaskListener>> _listeners;
};

// The DNS agent takes one unit first; detection, wanting all ten, queues behind
// it. The DNS test's end, already on its way when the run is cancelled, gives
// its unit back after the cancel: detection must not start then.
TEST_F(ScenarioFixture, AfterCancelNoQueuedAgentStartsAndARunningTestsEndOnlyCounts)
{
    StartedTests tests;
    // The DNS agent's test start goes to StartedTests under "dns", keeping its listener.
    scenario->addAgent(CDnsAgent::create(
        [&](const QvString&, const std::shared_ptr<IWizTaskListener>& listener) { return tests.record("dns", listener); },
        u"www.example.net"));
    // The detection agent's start is recorded as "detection"; here it must never be reached.
    scenario->addAgent(COrloCdaAgent::create(
        [&](uint32, const QvString&, const QvString&, const QvString&, const std::vector<uint32>&,
            const IWizCdaSettingsReader&, const std::shared_ptr<IWizCdaTaskListener>& listener) {
            return tests.record("detection", listener);
        },
        AgentGateway{}, std::make_shared<WizCdaSettings>()));
    const auto listener = std::make_shared<SequenceRecorder>();
    ASSERT_EQ(scenario->start(listener).getCode(), 2000);
    ASSERT_TRUE(tests.waitFor(1));
    ASSERT_EQ(tests.names(), std::vector<std::string>{"dns"});

    EXPECT_EQ(scenario->cancel().getCode(), 2000);
    // Cancel reaches the instance as a single reset.
    EXPECT_EQ(instance->calls, std::vector<std::string>{"reset"});
    // The DNS test ends on the test thread after cancel has returned.
    tests.listener(0)->handleFinished(QvResult(2000));

    // The sequence ends once the pass that the end posted has run: with the DNS
    // test counted and detection never started.
    for (int i = 0; i < 30000 && listener->finished == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(listener->finished, 1);
    EXPECT_EQ(tests.names(), std::vector<std::string>{"dns"});
}

} // namespace
