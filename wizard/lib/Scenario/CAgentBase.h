#pragma once
// The common part of the agents that wait for resource units: queues on the
// semaphore at start, and when a grant pass offers units and the input is
// complete, reports its start, leaves the queue and starts its test. A test the
// host refuses counts as started and ended at once, its units left free.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Scenario/IResourceAgent.h"
#include "wizard/lib/Scenario/IScenarioAgent.h"

class CAgentBase : public IScenarioAgent, public IResourceAgent, public std::enable_shared_from_this<CAgentBase>
{
public:
    void start(const std::shared_ptr<IAgentOwner>& owner,
               const std::shared_ptr<CResourceSemaphore>& semaphore) override;
    bool run(int32 units) final;
    // Waits for a run that is starting the test, so none starts afterwards.
    void cancel() override;

protected:
    CAgentBase(int32 priority, const QvChar* lockName);

    // Both run under _lock.
    virtual bool _inputComplete() = 0;
    virtual QvResult _startTest() = 0;

    // The test's end: gives the units back and reports the end; answers eNoError.
    QvResult _finish(int32 units);
    // Asks for a grant pass now that more input arrived; never waits for the semaphore.
    void _wake();

    QvMutex _lock;

private:

    const int32 _priority;
    std::weak_ptr<IAgentOwner> _owner;               // guarded by _lock
    std::weak_ptr<CResourceSemaphore> _semaphore;    // guarded by _lock
    bool _cancelled = false;                         // guarded by _lock
};
