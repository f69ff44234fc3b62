/*
 * Tests CAgentManager by driving it with TimedAgent objects, which post their ends to an
 * EndThreads pool, and with a CompletionRecorder listener. Agents that cost no units report their
 * start from start(). The others request units from the semaphore the manager passes in, and start
 * from run() after leaving its queue. Each end first releases its units, then bumps the shared
 * ended counter, then calls agentFinished. That order lets the recorder check that finished came
 * exactly once and only after every counted end. Every wait on the recorder is bounded by ten
 * seconds.
 */
#include "wizard/lib/Scenario/CAgentManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/ProcessThreads.h"
#include "tests/wizard/lib/Scenario/EndThreads.h"
#include "wizard/lib/Scenario/CResourceSemaphore.h"

namespace {

using namespace std::chrono_literals;

using qvtest::EndThreads;

// An agent costing no units starts its test at start; the others queue and
// start in run. Each end gives its units back before it reports.
class TimedAgent : public IScenarioAgent, public IResourceAgent, public std::enable_shared_from_this<TimedAgent>
{
public:
    TimedAgent(int32 priority, int32 cost, int32 steps, EndThreads& ends, std::atomic<int>& ended)
        : _priority(priority), _cost(cost), _steps(steps), _ends(ends), _ended(ended)
    {
    }
    // Owner and semaphore are held weakly, so a posted end can still reach them without keeping
    // them alive. A zero cost skips the semaphore entirely.
    void start(const std::shared_ptr<IAgentOwner>& owner, const std::shared_ptr<CResourceSemaphore>& semaphore) override
    {
        _owner = owner;
        _semaphore = semaphore;
        if (_cost == 0) {
            owner->agentStarted(*this);
            _endLater();
        } else {
            semaphore->request(_priority, shared_from_this());
        }
    }
    int32 getStepCount() override { return _steps; }
    int32 getResourceCost() override { return _cost; }
    // The semaphore calls this when the cost fits; the argument is unused. If the owner or
    // semaphore is already gone, it answers false and the agent stays queued. Otherwise it leaves
    // the queue before reporting its start, so a later pass does not run it again.
    bool run(int32) override
    {
        const std::shared_ptr<CResourceSemaphore> semaphore = _semaphore.lock();
        const std::shared_ptr<IAgentOwner> owner = _owner.lock();
        if (!semaphore || !owner) return false;
        semaphore->cancel(this);
        owner->agentStarted(*this);
        _endLater();
        return true;
    }

private:
    // The end goes to another thread so it arrives after start or run has returned, and self keeps
    // the agent alive until the task runs. Releasing and counting before agentFinished means ended
    // already includes this agent whenever the manager may call finished.
    void _endLater()
    {
        _ends.post([self = shared_from_this()] {
            if (const std::shared_ptr<CResourceSemaphore> semaphore = self->_semaphore.lock())
                semaphore->release(self->_cost);
            ++self->_ended;
            if (const std::shared_ptr<IAgentOwner> owner = self->_owner.lock()) owner->agentFinished(*self);
        });
    }

    int32 _priority;
    int32 _cost;
    int32 _steps;
    EndThreads& _ends;
    std::atomic<int>& _ended;
    std::weak_ptr<IAgentOwner> _owner;
    std::weak_ptr<CResourceSemaphore> _semaphore;
};

class CompletionRecorder : public IAgentManagerListener
{
public:
    explicit CompletionRecorder(std::atomic<int>& ended) : _ended(ended) {}
    void addSteps(int32 steps) override { _steps += steps; }
    void finished() override
    {
        std::lock_guard guard(_lock);
        ++_finished;
        // Snapshot of ended at the moment finished is called. It is compared later with the agent
        // count to show that no end arrived after finished.
        _endedAtFinish = _ended;
        _changed.notify_all();
    }
    bool waitFinished()
    {
        std::unique_lock guard(_lock);
        // Answers false after ten seconds without a finished call, so a stuck manager fails the
        // test instead of hanging it.
        return _changed.wait_for(guard, 10s, [&] { return _finished > 0; });
    }
    int finishedCount()
    {
        std::lock_guard guard(_lock);
        return _finished;
    }
    int endedAtFinish()
    {
        std::lock_guard guard(_lock);
        return _endedAtFinish;
    }
    int32 steps() const { return _steps; }

private:
    std::atomic<int>& _ended;
    // addSteps takes no lock, so the sum is kept atomic.
    std::atomic<int32> _steps{0};
    std::mutex _lock;
    std::condition_variable _changed;
    int _finished = 0;
    int _endedAtFinish = -1;
};

TEST(CAgentManagerTest, FinishesOnceAfterEveryAgentEndedAndTheWaitingAgentsRan)
{
    // The manager that goes last may go on its semaphore's worker, which then ends unjoined.
    const qvtest::ThreadsEndWithScope threads;
    struct AgentSpec
    {
        int32 priority;
        int32 cost;
        int32 steps;
    };
    struct Case
    {
        const char* name;
        std::vector<AgentSpec> agents;
    } cases[] = {
        {"only an agent without units", {{0, 0, 2}}},
        {"a standard sequence", {{0, 0, 2}, {0, 1, 1}, {1, 10, 10}, {2, 1, 2}, {3, 1, 3}, {4, 5, 5}}},
        {"agents waiting for each other's units", {{1, 10, 10}, {1, 10, 10}, {2, 6, 1}, {2, 6, 1}, {0, 4, 1}}},
        {"many cheap agents", std::vector<AgentSpec>(30, AgentSpec{1, 3, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twenty rounds per case vary the timing between the end threads and the semaphore worker.
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> ended{0};
            const auto listener = std::make_shared<CompletionRecorder>(ended);
            int32 totalSteps = 0;
            {
                EndThreads ends;
                // Ten units. In the third case each agent of cost 10 takes all of them, so the
                // second runs only after the first's end releases 10. The two cost-6 agents cannot
                // hold units together either, since 6 + 6 = 12.
                const std::shared_ptr<CAgentManager> manager = CAgentManager::create(10);
                for (const AgentSpec& spec : c.agents) {
                    manager->addAgent(std::make_shared<TimedAgent>(spec.priority, spec.cost, spec.steps, ends, ended));
                    totalSteps += spec.steps;
                }
                ASSERT_EQ(manager->getStepCount(), totalSteps);
                manager->start(listener);
                ASSERT_TRUE(listener->waitFinished());
            }
            EXPECT_EQ(listener->finishedCount(), 1);
            // Every agent's end was counted before finished, not just most of them.
            EXPECT_EQ(listener->endedAtFinish(), static_cast<int>(c.agents.size()));
            EXPECT_EQ(listener->steps(), totalSteps);
        }
    }
}

TEST(CAgentManagerTest, AnAgentThatNeverFitsIsLeftOutAndAGoneListenerIsNotCalled)
{
    // The manager that goes last may go on its semaphore's worker, which then ends unjoined.
    const qvtest::ThreadsEndWithScope threads;
    std::atomic<int> ended{0};
    EndThreads ends;
    const std::shared_ptr<CAgentManager> manager = CAgentManager::create(10);
    // A cost of 11 exceeds the 10 units, so this agent never runs and never ends. Finished
    // therefore reports one end and only the other agent's 1 step.
    manager->addAgent(std::make_shared<TimedAgent>(0, 11, 5, ends, ended));
    manager->addAgent(std::make_shared<TimedAgent>(1, 1, 1, ends, ended));
    auto listener = std::make_shared<CompletionRecorder>(ended);
    manager->start(listener);
    ASSERT_TRUE(listener->waitFinished());
    EXPECT_EQ(listener->endedAtFinish(), 1);
    EXPECT_EQ(listener->steps(), 1);

    // A second sequence whose listener went before its agent ended.
    const std::shared_ptr<CAgentManager> orphan = CAgentManager::create(10);
    orphan->addAgent(std::make_shared<TimedAgent>(0, 1, 1, ends, ended));
    // Nothing here keeps the recorder and no check follows; the end that arrives later must not
    // reach the gone listener.
    orphan->start(std::make_shared<CompletionRecorder>(ended));
}

} // namespace
