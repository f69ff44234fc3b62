/*
 * Serves as the ITestSequence the runner holds and as the listener its CAgentManager reports to.
 * Credential UI, cancel and spec storage are forwarded to the shared CWizInstanceOwner. start
 * stores the runner's listener weakly, then starts the manager with this scenario as the manager's
 * listener. The manager's addSteps and finished calls reach the runner only while the runner is
 * still alive. Two key-to-collection maps under _lock hold the found and verified collectors.
 * Instances come only from create, since start calls shared_from_this.
 */
#include "wizard/lib/Scenario/CTestScenario.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Scenario/CAgentManager.h"
#include "wizard/lib/Scenario/CResourceSemaphore.h"
#include "wizard/lib/Scenario/CWizInstanceOwner.h"
#include "wizard/lib/Scenario/ITestSequenceListener.h"

std::shared_ptr<CTestScenario> CTestScenario::create(std::shared_ptr<CWizInstanceOwner> owner)
{
    return std::shared_ptr<CTestScenario>(new CTestScenario(std::move(owner)));
}

CTestScenario::CTestScenario(std::shared_ptr<CWizInstanceOwner> owner)
    : _owner(std::move(owner)), _manager(CAgentManager::create(CResourceSemaphore::kMaxUnits))
{
}

QvResult CTestScenario::setCredentialUI(std::shared_ptr<IWizCredentialUI> ui)
{
    return _owner->setCredentialUI(std::move(ui));
}

QvResult CTestScenario::start(std::weak_ptr<ITestSequenceListener> listener)
{
    {
        QvMutexLock lock(_lock);
        // The listener is set before the manager starts, so steps reported at once already reach
        // it.
        _listener = std::move(listener);
    }
    // The cast selects the IAgentManagerListener base; the pointer still owns the whole scenario.
    _manager->start(std::static_pointer_cast<IAgentManagerListener>(shared_from_this()));
    return QvResult(QvError::eNoError);
}

QvResult CTestScenario::cancel()
{
    // Before the instance's reset: a test started after it would run on into the next run.
    _manager->cancel();
    // The owner's cancel always answers eNoError.
    return _owner->cancel();
}

QvResult CTestScenario::getFound(int32 key, Collection& out)
{
    return _lookUp(_found, key, out);
}

QvResult CTestScenario::getVerified(int32 key, Collection& out)
{
    return _lookUp(_verified, key, out);
}

int32 CTestScenario::getStepCount()
{
    return _manager->getStepCount();
}

QvResult CTestScenario::storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag)
{
    return _owner->storeSpec(spec, flag);
}

QvResult CTestScenario::addAgent(const std::shared_ptr<IScenarioAgent>& agent)
{
    _manager->addAgent(agent);
    return QvResult(QvError::eNoError);
}

QvResult CTestScenario::registerFound(int32 key, Collection collection)
{
    return _register(_found, key, std::move(collection));
}

QvResult CTestScenario::registerVerified(int32 key, Collection collection)
{
    return _register(_verified, key, std::move(collection));
}

void CTestScenario::addSteps(int32 steps)
{
    // Once the runner is gone, the steps are dropped silently.
    if (const std::shared_ptr<ITestSequenceListener> listener = _lockListener()) listener->addSteps(steps);
}

void CTestScenario::finished()
{
    // onCompleted's result is discarded, and the runner hears the end after it.
    static_cast<void>(_owner->onCompleted());
    if (const std::shared_ptr<ITestSequenceListener> listener = _lockListener()) listener->handleFinished();
}

QvResult CTestScenario::_lookUp(const std::map<int32, Collection>& registry, int32 key, Collection& out)
{
    QvMutexLock lock(_lock);
    const auto found = registry.find(key);
    // On a miss, out is left unchanged.
    if (found == registry.end()) return QvResult(QvError::eNotFound);
    out = found->second;
    return QvResult(QvError::eNoError);
}

QvResult CTestScenario::_register(std::map<int32, Collection>& registry, int32 key, Collection collection)
{
    QvMutexLock lock(_lock);
    // emplace never overwrites: registering key 5 twice keeps the first collection and answers
    // eExists.
    if (!registry.emplace(key, std::move(collection)).second) return QvResult(QvError::eExists);
    return QvResult(QvError::eNoError);
}

std::shared_ptr<ITestSequenceListener> CTestScenario::_lockListener()
{
    QvMutexLock lock(_lock);
    // Only the copy of the pointer happens under _lock; callers make their listener calls after
    // the lock is released.
    return _listener.lock();
}
