#pragma once
// One test sequence: the agents that run it, the collectors that carry
// working connection specs between agents and to the runner, and the step
// count of the whole sequence.

#include <map>
#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Scenario/IScenarioAgent.h"

class CAgentManager;
class CWizInstanceOwner;
class IConnectionSpecCollection;
class ITestSequenceListener;
class IWizCredentialUI;

namespace sockets::jinet {
struct ConnectionSpec;
}

class CTestScenario : public IAgentManagerListener, public std::enable_shared_from_this<CTestScenario>
{
public:
    using Collection = std::shared_ptr<IConnectionSpecCollection>;

    static std::shared_ptr<CTestScenario> create(std::shared_ptr<CWizInstanceOwner> owner);

    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> ui);
    // Keeps the listener weakly and starts the agents.
    QvResult start(std::weak_ptr<ITestSequenceListener> listener);
    // Cancels the library's running tests; the agents end as usual.
    QvResult cancel();
    // eNotFound (2008) when nothing is registered under the key.
    QvResult getFound(int32 key, Collection& out);
    QvResult getVerified(int32 key, Collection& out);
    int32 getStepCount();
    QvResult storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag);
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
