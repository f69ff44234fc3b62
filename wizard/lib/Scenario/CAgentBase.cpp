/*
 * Provides the shared queuing logic for resource agents. start records the owner and semaphore
 * weakly and queues the agent on the semaphore at its priority. run is the semaphore's callback:
 * under the agent's lock it checks cancellation and input, reports the start to the owner, leaves
 * the queue and starts the test. _finish and _wake copy the weak pointers under the lock, then
 * call the semaphore and owner with it released.
 */
#include "wizard/lib/Scenario/CAgentBase.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Scenario/CResourceSemaphore.h"

CAgentBase::CAgentBase(int32 priority, const QvChar* lockName) : _lock(lockName), _priority(priority) {}

void CAgentBase::start(const std::shared_ptr<IAgentOwner>& owner,
                       const std::shared_ptr<CResourceSemaphore>& semaphore)
{
    {
        QvMutexLock lock(_lock);
        _owner = owner;
        _semaphore = semaphore;
    }
    // With no semaphore the agent is never queued, so nothing calls run.
    if (semaphore) semaphore->request(_priority, shared_from_this());
}

bool CAgentBase::run(int32)
{
    QvMutexLock lock(_lock);
    // A cancelled agent, or one still missing input, starts nothing and tells the owner nothing.
    if (_cancelled || !_inputComplete()) return false;
    std::shared_ptr<IAgentOwner> owner = _owner.lock();
    if (owner) owner->agentStarted(*this);
    // Leaving the queue before the test starts keeps the agent from running twice.
    if (std::shared_ptr<CResourceSemaphore> semaphore = _semaphore.lock()) semaphore->cancel(this);
    // A refused test is reported as finished right after its start, so the owner's started and
    // finished counts stay equal. The semaphore gets no release.
    if (_startTest().failed()) {
        if (owner) owner->agentFinished(*this);
        return false;
    }
    return true;
}

void CAgentBase::cancel()
{
    QvMutexLock lock(_lock);
    _cancelled = true;
}

QvResult CAgentBase::_finish(int32 units)
{
    std::shared_ptr<CResourceSemaphore> semaphore;
    std::shared_ptr<IAgentOwner> owner;
    {
        QvMutexLock lock(_lock);
        semaphore = _semaphore.lock();
        owner = _owner.lock();
    }
    // Called outside the agent's lock: the manager's lock is taken while agents queue.
    if (semaphore) semaphore->release(units);
    if (owner) owner->agentFinished(*this);
    return QvResult(QvError::eNoError);
}

void CAgentBase::_wake()
{
    std::shared_ptr<CResourceSemaphore> semaphore;
    {
        QvMutexLock lock(_lock);
        semaphore = _semaphore.lock();
    }
    if (semaphore) semaphore->release(0);
}
