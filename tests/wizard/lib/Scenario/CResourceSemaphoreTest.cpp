/*
 * Tests CResourceSemaphore's grant passes. In each pass the semaphore's worker thread runs the
 * queued agents that fit in the free units, and a PassCounter listener counts finished passes so
 * the test can wait for each one. FakeAgent logs every run with its thread's log name, and only
 * from a set pass on does it take its units, leaving the queue itself through cancel. A second
 * test holds a pass open with HoldingAgent. It then drops the last outside handle and checks that
 * the semaphore ends on its worker and its threads exit.
 */
#include "wizard/lib/Scenario/CResourceSemaphore.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/WideText.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts finished grant passes so a test can wait for each one.
class PassCounter : public IGrantListener
{
public:
    void grantPending() override {}
    void grantDone() override
    {
        std::lock_guard guard(_lock);
        ++_done;
        _changed.notify_all();
    }
    // Answers false if the count is not reached within ten seconds.
    bool waitFor(int count)
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, 10s, [&] { return _done >= count; });
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _done = 0;
};

struct RunRecord
{
    std::string agent;
    std::string thread;
};

// Takes its units (leaving the queue from inside run) once the pass count
// reaches readyFromPass; before that it answers false and stays queued.
class FakeAgent : public IResourceAgent
{
public:
    FakeAgent(std::string name, int32 cost, int readyFromPass, std::vector<RunRecord>& runs, int& pass,
              CResourceSemaphore& semaphore)
        : _name(std::move(name)), _cost(cost), _readyFromPass(readyFromPass), _runs(runs), _pass(pass),
          _semaphore(semaphore)
    {
    }
    int32 getResourceCost() override { return _cost; }
    bool run(int32) override
    {
        QvString thread;
        QvDebug::getThreadLogName(thread);
        _runs.push_back({_name, qvtest::utf8(thread)});
        // Worked example: with readyFromPass 2, pass 1 answers false and the agent stays queued.
        // In pass 2, _pass is 2, so it takes its unit and leaves. Pass 3 then runs nothing, as the
        // "late" case expects.
        if (_pass < _readyFromPass) return false;
        // cancel must still find the agent, since the pass has not removed it before run returns.
        EXPECT_TRUE(_semaphore.cancel(this));
        return true;
    }

private:
    std::string _name;
    int32 _cost;
    int _readyFromPass;
    std::vector<RunRecord>& _runs;   // written on the worker only, read after each pass
    // The test writes this before each release, and run reads it on the worker.
    int& _pass;
    CResourceSemaphore& _semaphore;
};

TEST(CResourceSemaphoreTest, GrantPassesRunTheQueuedAgentsThatFitInPriorityOrder)
{
    struct AgentSpec
    {
        std::string name;
        int32 priority;
        int32 cost;
        int readyFromPass;
    };
    struct Pass
    {
        int32 released;
        std::vector<std::string> runs;
    };
    // Lower priority numbers run first, and ties keep arrival order: p2, p0a, p1, p0b run as p0a,
    // p0b, p1, p2. An agent that runs takes its cost, so "one" waits until the release of 10. A
    // cost that never fits does not block a cheaper agent behind it.
    struct Case
    {
        const char* name;
        int32 units;
        std::vector<AgentSpec> agents;
        std::vector<Pass> passes;
    } cases[] = {
        {"equal priorities keep their arrival order",
         10,
         {{"p2", 2, 1, 0}, {"p0a", 0, 1, 0}, {"p1", 1, 1, 0}, {"p0b", 0, 1, 0}},
         {{0, {"p0a", "p0b", "p1", "p2"}}}},
        {"the second agent waits for the units of the first",
         10,
         {{"ten", 1, 10, 0}, {"one", 2, 1, 0}},
         {{0, {"ten"}}, {10, {"one"}}}},
        {"a cheaper agent behind one that does not fit runs first",
         5,
         {{"ten", 0, 10, 0}, {"one", 1, 1, 0}},
         {{0, {"one"}}}},
        {"an agent not ready stays queued for the next pass",
         10,
         {{"late", 0, 1, 2}},
         {{0, {"late"}}, {0, {"late"}}, {0, {}}}},
        {"costs of 0 and beyond the units are never run",
         10,
         {{"zero", 0, 0, 0}, {"eleven", 0, 11, 0}},
         {{0, {}}, {0, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<CResourceSemaphore> semaphore = CResourceSemaphore::create(c.units);
        const auto counter = std::make_shared<PassCounter>();
        semaphore->setListener(counter);
        std::vector<RunRecord> runs;
        int pass = 0;
        std::vector<std::shared_ptr<FakeAgent>> agents;
        for (const AgentSpec& spec : c.agents) {
            agents.push_back(
                std::make_shared<FakeAgent>(spec.name, spec.cost, spec.readyFromPass, runs, pass, *semaphore));
            semaphore->request(spec.priority, agents.back());
        }
        for (const Pass& p : c.passes) {
            runs.clear();
            ++pass;
            // release(0) adds no units but still starts a pass, which is how each case's first
            // pass begins.
            semaphore->release(p.released);
            ASSERT_TRUE(counter->waitFor(pass));
            std::vector<std::string> ran;
            for (const RunRecord& run : runs) {
                ran.push_back(run.agent);
                // the worker names the task it runs in its log name
                EXPECT_EQ(run.thread, "CResourceSemaphore::WORKER(QvMethodTask)(0)");
            }
            EXPECT_EQ(ran, p.runs) << "pass " << pass;
        }
    }
}

// Blocks the pass it runs in until the test lets it go.
class HoldingAgent : public IResourceAgent
{
public:
    std::promise<void> entered;
    std::promise<void> proceed;
    int32 getResourceCost() override { return 1; }
    bool run(int32) override
    {
        entered.set_value();
        proceed.get_future().wait();
        return false;
    }
};

TEST(CResourceSemaphoreTest, TheLastOwnerLettingGoDuringAPassEndsTheSemaphoreOnItsWorker)
{
    // Thread count taken before the semaphore exists, the level the process must return to at the
    // end.
    const std::size_t threadsBefore = qvtest::threadCount();
    std::shared_ptr<CResourceSemaphore> semaphore = CResourceSemaphore::create(10);
    const auto counter = std::make_shared<PassCounter>();
    semaphore->setListener(counter);
    const auto agent = std::make_shared<HoldingAgent>();
    semaphore->request(0, agent);
    std::weak_ptr<CResourceSemaphore> watch = semaphore;
    // The first pass enters run and blocks there until proceed is set.
    semaphore->release(0);
    agent->entered.get_future().wait();
    semaphore->release(0);   // queued behind the running pass, which holds the semaphore
    // After this the running pass holds the only reference.
    semaphore.reset();
    EXPECT_FALSE(watch.expired());
    // run then answers false, so the first pass ends with the agent still queued.
    agent->proceed.set_value();
    ASSERT_TRUE(counter->waitFor(1));
    // The pass still holds the semaphore until its task returns.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The loop above gives up after 30 seconds, so a semaphore that stays alive fails here instead
    // of hanging the test.
    EXPECT_TRUE(watch.expired());
    // The worker and the thread that joins it end unjoined: the process must not
    // exit before they did.
    EXPECT_TRUE(qvtest::waitForThreadCountAtMost(threadsBefore)) << qvtest::threadCount() << " threads";
}

} // namespace
