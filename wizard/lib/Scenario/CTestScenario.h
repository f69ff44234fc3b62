#pragma once
// One test sequence: the agents that run it, the collectors that carry
// working connection specs between agents and to the runner, and the step
// count of the whole sequence.

#include <map>
#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Scenario/IScenarioAgent.h"
#include "wizard/lib/Scenario/ITestSequence.h"

class CAgentManager;
class CWizInstanceOwner;

class CTestScenario : public ITestSequence,
                      public IAgentManagerListener,
                      public std::enable_shared_from_this<CTestScenario>
{
public:
    static std::shared_ptr<CTestScenario> create(std::shared_ptr<CWizInstanceOwner> owner);

    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> ui) override;
    QvResult start(std::weak_ptr<ITestSequenceListener> listener) override;
    // Starts no agent from now on (queued agents stay unstarted; tests already
    // running still end and count), then has the instance reset; eNoError.
    QvResult cancel() override;
    QvResult getFound(int32 key, Collection& out) override;
    QvResult getVerified(int32 key, Collection& out) override;
    int32 getStepCount() override;
    QvResult storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag) override;
    QvResult addAgent(const std::shared_ptr<IScenarioAgent>& agent);
    // eExists (2009) when the key is taken; the first object stays.
    QvResult registerFound(int32 key, Collection collection);
    QvResult registerVerified(int32 key, Collection collection);

    void addSteps(int32 steps) override;
    void finished() override;

private:
    explicit CTestScenario(std::shared_ptr<CWizInstanceOwner> owner);
    QvResult _lookUp(const std::map<int32, Collection>& registry, int32 key, Collection& out);
    QvResult _register(std::map<int32, Collection>& registry, int32 key, Collection collection);
    std::shared_ptr<ITestSequenceListener> _lockListener();

    QvMutex _lock{u"CTestScenario::_lock"};
    const std::shared_ptr<CWizInstanceOwner> _owner;
    const std::shared_ptr<CAgentManager> _manager;
    std::weak_ptr<ITestSequenceListener> _listener;   // guarded by _lock
    std::map<int32, Collection> _found;               // guarded by _lock
    std::map<int32, Collection> _verified;            // guarded by _lock
};
