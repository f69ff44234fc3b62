/*
 * Tracks a sequence's agents in a set ordered by owner, so adding the same agent twice counts its
 * steps once. It counts agents started and finished, plus grant passes still pending.
 * _checkCompletion tells the listener once, when no pass is pending and started equals finished.
 * start registers the manager as the semaphore's grant listener, starts every agent and runs a
 * grant pass through release(0). It holds one pending pass of its own meanwhile, so completion
 * cannot fire halfway through.
 */
#include "wizard/lib/Scenario/CAgentManager.h"

#include <vector>

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Scenario/CResourceSemaphore.h"

std::shared_ptr<CAgentManager> CAgentManager::create(int32 units)
{
    return std::shared_ptr<CAgentManager>(new CAgentManager(CResourceSemaphore::create(units)));
}

CAgentManager::CAgentManager(std::shared_ptr<CResourceSemaphore> semaphore) : _semaphore(std::move(semaphore)) {}

CAgentManager::~CAgentManager() = default;

void CAgentManager::setSemaphore(std::shared_ptr<CResourceSemaphore> semaphore)
{
    QvMutexLock lock(_lock);
    _semaphore = std::move(semaphore);
}

void CAgentManager::addAgent(const std::shared_ptr<IScenarioAgent>& agent)
{
    QvMutexLock lock(_lock);
    if (_agents.insert(agent).second) _totalSteps += agent->getStepCount();
}

void CAgentManager::addAndStartAgent(const std::shared_ptr<IScenarioAgent>& agent)
{
    addAgent(agent);
    std::shared_ptr<CResourceSemaphore> semaphore;
    {
        QvMutexLock lock(_lock);
        semaphore = _semaphore;
    }
    // The agent is started with the manager's lock released; only the semaphore pointer is read
    // under it.
    agent->start(shared_from_this(), semaphore);
}

void CAgentManager::start(std::weak_ptr<IAgentManagerListener> listener)
{
    QvMutexLock lock(_lock);
    _semaphore->setListener(std::static_pointer_cast<IGrantListener>(shared_from_this()));
    {
        std::lock_guard guard(_listenerLock);
        _listener = std::move(listener);
    }
    // With no agents, the pass count falls back to 0 and started equals finished at 0, so the
    // listener hears finished at the end of start.
    ++_pendingPasses;
    for (const std::shared_ptr<IScenarioAgent>& agent : _agents) agent->start(shared_from_this(), _semaphore);
    _semaphore->release(0);
    --_pendingPasses;
    _checkCompletion();
}

void CAgentManager::cancel()
{
    std::vector<std::shared_ptr<IScenarioAgent>> agents;
    std::shared_ptr<CResourceSemaphore> semaphore;
    {
        QvMutexLock lock(_lock);
        agents.assign(_agents.begin(), _agents.end());
        semaphore = _semaphore;
    }
    // Outside the manager's lock: a grant pass takes the agent's lock, then the manager's.
    if (semaphore) semaphore->cancelAll();
    for (const std::shared_ptr<IScenarioAgent>& agent : agents) agent->cancel();
}

int32 CAgentManager::getStepCount()
{
    QvMutexLock lock(_lock);
    return _totalSteps;
}

void CAgentManager::agentStarted(IScenarioAgent&)
{
    QvMutexLock lock(_lock);
    ++_started;
}

void CAgentManager::agentFinished(IScenarioAgent& agent)
{
    // Steps are reported through the listener lock before the manager's lock is taken and the end
    // is counted.
    if (const std::shared_ptr<IAgentManagerListener> listener = _lockListener())
        listener->addSteps(agent.getStepCount());
    QvMutexLock lock(_lock);
    ++_finished;
    _checkCompletion();
}

void CAgentManager::grantPending()
{
    QvMutexLock lock(_lock);
    ++_pendingPasses;
}

void CAgentManager::grantDone()
{
    QvMutexLock lock(_lock);
    --_pendingPasses;
    _checkCompletion();
}

void CAgentManager::_checkCompletion()
{
    // _done stays set, so later ends or passes never notify twice.
    if (_done || _pendingPasses != 0 || _started != _finished) return;
    _done = true;
    if (const std::shared_ptr<IAgentManagerListener> listener = _lockListener()) listener->finished();
}

std::shared_ptr<IAgentManagerListener> CAgentManager::_lockListener()
{
    std::lock_guard guard(_listenerLock);
    return _listener.lock();
}
