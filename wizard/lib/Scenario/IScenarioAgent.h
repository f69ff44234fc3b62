#pragma once
// An agent as its manager sees it, and the manager as its agents see it.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class CResourceSemaphore;
class IScenarioAgent;

// The agents' owner: counts started and ended agents.
class IAgentOwner
{
public:
    virtual ~IAgentOwner() = default;
    virtual void agentStarted(IScenarioAgent& agent) = 0;
    virtual void agentFinished(IScenarioAgent& agent) = 0;
};

class IScenarioAgent
{
public:
    virtual ~IScenarioAgent() = default;
    // Queues on the semaphore, or (an agent without units) starts its test at once.
    virtual void start(const std::shared_ptr<IAgentOwner>& owner,
                       const std::shared_ptr<CResourceSemaphore>& semaphore) = 0;
    virtual int32 getStepCount() = 0;
    // The sequence was cancelled: the agent starts no test from now on; a test
    // that already runs still reports its end. An agent that starts its test
    // with the sequence has nothing left to stop.
    virtual void cancel() {}
};

// What the manager tells its scenario.
class IAgentManagerListener
{
public:
    virtual ~IAgentManagerListener() = default;
    virtual void addSteps(int32 steps) = 0;
    virtual void finished() = 0;
};
