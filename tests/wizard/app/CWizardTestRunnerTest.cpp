/*
 * Tests CWizardTestRunner against fakes that record every call in one EventLog, so each test can
 * compare the full ordered trace of builder, sequence and progress events. FakeProductAgent hands
 * out a FakeBuilder, which in turn hands out a FakeSequence. The sequence replays its agents' step
 * counts and then its end on a thread of its own, through a weak listener, and can be held until
 * released. The runner keeps its builder beyond any one runner, so tests and loop cases call
 * CWizardTestRunner::releaseBuilder before a new agent's builder can take effect.
 */
#include "wizard/app/CWizardTestRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/ITestProgressListener.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Scenario/IConnectionSpecCollection.h"
#include "wizard/lib/Scenario/ITestSequence.h"
#include "wizard/lib/Scenario/ITestSequenceBuilder.h"
#include "wizard/lib/Scenario/ITestSequenceListener.h"

namespace wizard_test_runner_test {
namespace {

using SpecList = std::vector<std::shared_ptr<WizConnectionSpecView>>;

// A spec view over a default ConnectionSpec. Tests only compare identities and counts.
std::shared_ptr<WizConnectionSpecView> makeSpec()
{
    return std::make_shared<WizConnectionSpecView>(std::make_shared<sockets::jinet::ConnectionSpec>());
}

// Everything the runner told its listener, and what the fakes saw, in order.
class EventLog
{
public:
    void add(std::string event)
    {
        std::lock_guard guard(_lock);
        _events.push_back(std::move(event));
        _changed.notify_all();
    }
    // Waits up to ten seconds for the event to appear and answers false on timeout, so callers
    // assert on the result.
    bool waitFor(const std::string& event)
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(10), [&] {
            return std::find(_events.begin(), _events.end(), event) != _events.end();
        });
    }
    // Returns a copy taken under the lock, so it can be compared while other threads keep adding.
    std::vector<std::string> events()
    {
        std::lock_guard guard(_lock);
        return _events;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _events;
};

class RecordingProgress final : public ITestProgressListener
{
public:
    explicit RecordingProgress(std::shared_ptr<EventLog> log) : _log(std::move(log)) {}
    void setTotal(int32 steps) override { _log->add("total " + std::to_string(steps)); }
    void setDone(int32 steps) override { _log->add("done " + std::to_string(steps)); }
    void setFinished(bool succeeded) override { _log->add(succeeded ? "finished true" : "finished false"); }

private:
    const std::shared_ptr<EventLog> _log;
};

class FixedCollection final : public IConnectionSpecCollection
{
public:
    explicit FixedCollection(SpecList specs) : _specs(std::move(specs)) {}
    // Hands out a copy of the fixed list on every call.
    SpecList copySpecs() override { return _specs; }

private:
    const SpecList _specs;
};

// A sequence whose agents end on a thread of its own, each adding its steps,
// then the sequence's end; held ones wait for release() first.
class FakeSequence final : public ITestSequence
{
public:
    FakeSequence(std::shared_ptr<EventLog> log, std::vector<int32> agentSteps, SpecList verified, bool held = false)
        : _log(std::move(log)), _agentSteps(std::move(agentSteps)), _verified(std::move(verified)), _held(held)
    {
    }
    ~FakeSequence() override { endNow(); }

    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI>) override { return QvResult(2000); }
    // Logs "start" at once, then ends on _ender: each agent's steps and then the end go through
    // the weak listener. Each call is skipped if the listener is gone by then.
    QvResult start(std::weak_ptr<ITestSequenceListener> listener) override
    {
        _log->add("start");
        _ender = std::thread([this, listener] {
            {
                std::unique_lock guard(_lock);
                // Held sequences block here until release() clears _held; others pass straight
                // through.
                _released.wait(guard, [&] { return !_held; });
            }
            for (const int32 steps : _agentSteps) {
                if (const auto locked = listener.lock()) locked->addSteps(steps);
            }
            if (const auto locked = listener.lock()) locked->handleFinished();
        });
        return QvResult(2000);
    }
    QvResult cancel() override
    {
        _log->add("cancel");
        return QvResult(2000);
    }
    QvResult getFound(int32, Collection&) override { return QvResult(2008); }
    QvResult getVerified(int32 key, Collection& out) override
    {
        // Only key 1 yields the verified list; any other key fails.
        if (key != 1) return QvResult(2008);
        out = std::make_shared<FixedCollection>(_verified);
        return QvResult(2000);
    }
    // The sum of the agent steps. For {10, 2, 3, 5, 1, 2} it is 23, the total the runner posts
    // without a report step.
    int32 getStepCount() override
    {
        int32 total = 0;
        for (const int32 steps : _agentSteps) total += steps;
        return total;
    }
    QvResult storeSpec(const sockets::jinet::ConnectionSpec&, int32 flag) override
    {
        _log->add("store " + std::to_string(flag));
        return QvResult(2000);
    }
    // Clears _held under the lock and wakes the end thread, so it is not left waiting.
    void release()
    {
        std::lock_guard guard(_lock);
        _held = false;
        _released.notify_all();
    }
    // Lets a held sequence end and waits until it has told its listener.
    void endNow()
    {
        release();
        // There is nothing to join when start never ran.
        if (!_ender.joinable()) return;
        // The end thread may hold the runner's last reference, and the runner this sequence's.
        if (_ender.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself, because std::thread throws on that. Detached, it
            // finishes its remaining unwinding on its own.
            _ender.detach();
            return;
        }
        _ender.join();
    }

private:
    const std::shared_ptr<EventLog> _log;
    const std::vector<int32> _agentSteps;
    const SpecList _verified;
    std::mutex _lock;
    std::condition_variable _released;
    // Guarded by _lock: the end thread reads it and release() clears it.
    bool _held;
    std::thread _ender;
};

class FakeBuilder final : public ITestSequenceBuilder
{
public:
    explicit FakeBuilder(std::shared_ptr<EventLog> log) : _log(std::move(log)) {}

    QvContainer createConfig() override { return QvContainer(); }
    void setReportFolder(const QvString&) override { _log->add("folder"); }
    QvResult buildStandardSequence(QvContainer&, std::shared_ptr<ITestSequence>& out) override
    {
        return _build("build standard", out);
    }
    QvResult buildAdvancedSequence(QvContainer&, std::shared_ptr<ITestSequence>& out) override
    {
        return _build("build advanced", out);
    }
    QvResult buildValidationSequence(QvContainer&, const std::shared_ptr<WizConnectionSpecView>& spec,
                                     std::shared_ptr<ITestSequence>& out) override
    {
        // Kept so the validation test can check that the runner passed its spec on.
        validated = spec;
        return _build("build validation", out);
    }
    QvResult writeReport() override
    {
        _log->add("report");
        return QvResult(reportAnswer);
    }

    std::shared_ptr<ITestSequence> sequence;
    // What every build answers; reportAnswer plays the same part for writeReport.
    int32 buildAnswer = 2000;
    int32 reportAnswer = 2000;
    std::shared_ptr<WizConnectionSpecView> validated;

private:
    QvResult _build(const char* event, std::shared_ptr<ITestSequence>& out)
    {
        _log->add(event);
        out = sequence;   // also on failure: eExists hands out a sequence still held
        return QvResult(buildAnswer);
    }

    const std::shared_ptr<EventLog> _log;
};

class FakeProductAgent final : public CKVLWizardProductAgent
{
public:
    QvResult createTestSequenceBuilder(std::shared_ptr<ITestSequenceBuilder>& out) override
    {
        out = builder;
        // With no builder set, creation fails with 2007, and prepare fails with it.
        return QvResult(builder ? 2000 : 2007);
    }
    std::shared_ptr<ITestSequenceBuilder> builder;
};

class RunnerTest : public ::testing::Test
{
protected:
    // Ties the agent to this fixture's builder. Loops that replace builder must set agent->builder
    // again.
    RunnerTest() { agent->builder = builder; }
    // Releasing the shared builder keeps one test's builder from serving the next test.
    ~RunnerTest() override { CWizardTestRunner::releaseBuilder(); }

    std::shared_ptr<CWizardTestRunner> makeRunner(int32 mode, bool reportStep)
    {
        // No credential UI is passed. Progress goes to the recording listener, and the report
        // folder reaches the builder as the "folder" event.
        auto runner = CWizardTestRunner::create(agent, nullptr, progress, QvString(u"/tmp/report"));
        runner->setMode(mode);
        runner->setReportStep(reportStep);
        return runner;
    }
    // Prepares, runs to its end and answers the run's result code.
    int32 runToEnd(CWizardTestRunner& runner)
    {
        runner.prepare();
        EXPECT_EQ(runner.start().getCode(), 2000);
        // Waits without a timeout, since an unheld fake sequence ends on its own.
        EXPECT_EQ(runner.join(QvThread::kInfinite, true, false).getCode(), 2000);
        return runner.getResult().getCode();
    }
    std::shared_ptr<FakeSequence> sequenceOf(std::vector<int32> steps, SpecList verified, bool held = false)
    {
        auto sequence = std::make_shared<FakeSequence>(log, std::move(steps), std::move(verified), held);
        // From now on, every build hands out this sequence.
        builder->sequence = sequence;
        return sequence;
    }

    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<FakeBuilder> builder = std::make_shared<FakeBuilder>(log);
    std::shared_ptr<FakeProductAgent> agent = std::make_shared<FakeProductAgent>();
    std::shared_ptr<RecordingProgress> progress = std::make_shared<RecordingProgress>(log);
};

using Events = std::vector<std::string>;

TEST_F(RunnerTest, EachModePostsItsTotalTheDoneCountsAndItsEnd)
{
    // These agents give the cumulative done counts 10, 12, 15, 20, 21 and 23. With a report step
    // the total is 23 + 1 = 24, and writing the report posts done 24.
    const std::vector<int32> standardSteps = {10, 2, 3, 5, 1, 2};
    struct Case
    {
        const char* name;
        int32 mode;
        bool reportStep;
        int32 reportAnswer;
        // Whether the sequence reports one verified spec.
        bool verifiesOne;
        Events expected;
    } cases[] = {
        {"report only", 3, true, 2000, false, {"folder", "total 1", "report", "done 1", "finished true"}},
        {"report only, writing failed", 3, true, 2021, false, {"folder", "total 1", "report", "done 1", "finished false"}},
        {"standard",
         0,
         true,
         2000,
         true,
         {"folder", "build standard", "total 24", "start", "done 10", "done 12", "done 15", "done 20", "done 21",
          "done 23", "report", "done 24", "finished true"}},
        {"advanced, nothing verified",
         1,
         false,
         2000,
         false,
         {"folder", "build advanced", "total 23", "start", "done 10", "done 12", "done 15", "done 20", "done 21",
          "done 23", "finished false"}},
    };
    // Mode 3 builds no sequence, so only the folder, a total of 1 and the report appear. The
    // advanced case ends false because nothing was verified, yet its result code is still 2000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh log, builder and progress, and the shared builder is released so
        // this case's builder is the one used.
        log = std::make_shared<EventLog>();
        builder = std::make_shared<FakeBuilder>(log);
        builder->reportAnswer = c.reportAnswer;
        agent->builder = builder;
        progress = std::make_shared<RecordingProgress>(log);
        CWizardTestRunner::releaseBuilder();
        const std::shared_ptr<FakeSequence> sequence = sequenceOf(standardSteps, c.verifiesOne ? SpecList{makeSpec()} : SpecList{});
        const auto runner = makeRunner(c.mode, c.reportStep);
        const int32 code = runToEnd(*runner);
        // The run's code is the report answer: 2021 when writing failed, otherwise 2000.
        EXPECT_EQ(code, c.reportAnswer == 2000 ? 2000 : c.reportAnswer);
        EXPECT_EQ(log->events(), c.expected);
        SpecList verified;
        runner->getVerifiedSpecs(verified);
        EXPECT_EQ(verified.size(), c.verifiesOne ? 1u : 0u);
    }
}

TEST_F(RunnerTest, AStoppedRunCancelsItsSequenceAndPostsNothingMore)
{
    // The sequence is held, so the run is still waiting on it when stop is requested.
    const std::shared_ptr<FakeSequence> sequence = sequenceOf({10, 2, 3, 5, 1, 2}, {makeSpec()}, true);
    const auto runner = makeRunner(0, true);
    runner->prepare();
    ASSERT_EQ(runner->start().getCode(), 2000);
    // Stop is requested only after the sequence has started, so the cancel reaches it.
    ASSERT_TRUE(log->waitFor("start"));
    runner->requestStop();
    ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);
    // A stopped run still joins and answers 2000.
    EXPECT_EQ(runner->getResult().getCode(), 2000);

    // The cancelled sequence still reports its agents and its end: dropped, and no report.
    sequence->endNow();
    EXPECT_EQ(log->events(), (Events{"folder", "build standard", "total 24", "start", "cancel"}));
}

// When prepare fails or the build answers a failure, start and join still answer 2000 but the
// result is a failure. The only progress event is "finished false", and storeSpec has no sequence
// to go to.
TEST_F(RunnerTest, FailedStartsPostOnlyAFailedEnd)
{
    struct Case
    {
        const char* name;
        bool builderMade;
        int32 buildAnswer;
        Events expected;
    } cases[] = {
        {"no builder", false, 2000, {"finished false"}},
        {"a failed build", true, 2007, {"folder", "build standard", "finished false"}},
        // A standard sequence still held elsewhere is handed out with eExists: never started here.
        {"the last standard sequence still held", true, 2009, {"folder", "build standard", "finished false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWizardTestRunner::releaseBuilder();
        log = std::make_shared<EventLog>();
        builder = std::make_shared<FakeBuilder>(log);
        builder->buildAnswer = c.buildAnswer;
        // A null builder makes createTestSequenceBuilder fail, so prepare fails before the report
        // folder is set.
        agent->builder = c.builderMade ? builder : nullptr;
        progress = std::make_shared<RecordingProgress>(log);
        const std::shared_ptr<FakeSequence> sequence = sequenceOf({10, 2}, {makeSpec()});
        const auto runner = makeRunner(0, true);
        const QvResult prepared = runner->prepare();
        // prepare succeeds exactly when a builder can be made; a failing build shows only in the
        // result.
        EXPECT_EQ(prepared.succeeded(), c.builderMade);
        ASSERT_EQ(runner->start().getCode(), 2000);
        ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);
        EXPECT_NE(runner->getResult().getCode(), 2000);
        EXPECT_EQ(log->events(), c.expected);
        // No sequence was started, so a spec cannot be stored.
        EXPECT_EQ(runner->storeSpec(sockets::jinet::ConnectionSpec(), 0).getCode(), QvError::eNotReady);
    }
}

// Mode 2 passes the spec to buildValidationSequence, and a sequence that verifies nothing ends
// false.
TEST_F(RunnerTest, AValidationWhoseTestFailedEndsWithAnEmptyVerifiedList)
{
    const std::shared_ptr<WizConnectionSpecView> spec = makeSpec();
    const std::shared_ptr<FakeSequence> sequence = sequenceOf({2, 3, 5}, {});
    const auto runner = makeRunner(2, false);
    runner->setSpecToValidate(spec);
    // Before the run there is no sequence to store through.
    EXPECT_EQ(runner->storeSpec(sockets::jinet::ConnectionSpec(), 0).getCode(), QvError::eNotReady);
    runToEnd(*runner);
    EXPECT_EQ(builder->validated, spec);
    EXPECT_EQ(log->events().back(), "finished false");
    SpecList verified{makeSpec()};
    // The pre-filled list is replaced, not appended to.
    runner->getVerifiedSpecs(verified);
    EXPECT_TRUE(verified.empty());
    // Once built, a spec is stored through the sequence.
    EXPECT_EQ(runner->storeSpec(sockets::jinet::ConnectionSpec(), 0).getCode(), 2000);
    EXPECT_EQ(log->events().back(), "store 0");
}

TEST_F(RunnerTest, ARunnerRunsOnceAndSharesTheBuilder)
{
    sequenceOf({1}, {makeSpec()});
    const auto first = makeRunner(1, false);
    runToEnd(*first);
    // A runner that has already run answers eNotInitialized to a second start.
    EXPECT_EQ(first->start().getCode(), QvThreadError::eNotInitialized);

    // With no builder on the agent, the second runner's prepare still succeeds by using the
    // builder the first runner made.
    agent->builder = nullptr;   // the shared builder is made once
    const auto second = makeRunner(1, false);
    EXPECT_TRUE(second->prepare().succeeded());
}

} // namespace
} // namespace wizard_test_runner_test
