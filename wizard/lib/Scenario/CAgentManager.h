#pragma once
// Owns a sequence's agents and its resource semaphore, and tells its listener
// once when every agent that was started has ended and no grant pass is still
// pending (so an agent waiting for units given back is never left behind).

#include <memory>
#include <mutex>
#include <set>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Scenario/IResourceAgent.h"
#include "wizard/lib/Scenario/IScenarioAgent.h"

class CAgentManager : public IAgentOwner,
                      public IGrantListener,
                      public std::enable_shared_from_this<CAgentManager>
{
public:
    // Agents and semaphore hold the manager weakly through these interfaces.
    static std::shared_ptr<CAgentManager> create(int32 units);
    ~CAgentManager() override;

    void setSemaphore(std::shared_ptr<CResourceSemaphore> semaphore);
    void addAgent(const std::shared_ptr<IScenarioAgent>& agent);
    void addAndStartAgent(const std::shared_ptr<IScenarioAgent>& agent);
    void start(std::weak_ptr<IAgentManagerListener> listener);
    int32 getStepCount();
    // Starts no agent from now on: the semaphore runs no queued agent and every
    // agent refuses to start its test. Agents already running still end and count.
    void cancel();

    void agentStarted(IScenarioAgent& agent) override;
    void agentFinished(IScenarioAgent& agent) override;
    void grantPending() override;
    void grantDone() override;

private:
    explicit CAgentManager(std::shared_ptr<CResourceSemaphore> semaphore);
    // Under _lock: tells the listener once every started agent ended.
    void _checkCompletion();
    std::shared_ptr<IAgentManagerListener> _lockListener();

    QvMutex _lock{u"CAgentManager::lock"};
    std::set<std::shared_ptr<IScenarioAgent>, std::owner_less<std::shared_ptr<IScenarioAgent>>> _agents;
    int32 _started = 0;
    int32 _finished = 0;
    int32 _totalSteps = 0;
    int32 _pendingPasses = 0;
    bool _done = false;
    std::shared_ptr<CResourceSemaphore> _semaphore;
    std::mutex _listenerLock;
    std::weak_ptr<IAgentManagerListener> _listener;   // guarded by _listenerLock
};
