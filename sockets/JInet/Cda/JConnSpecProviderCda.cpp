/*
 * Serves acquirers from any thread, either at once from the current record or by parking a
 * triggered task on their own scheduler, while the detection phases run as tasks on the provider's
 * driver thread. Each phase reports through a handle method, which retires its coordinator and
 * then either publishes the best collected record or starts the next phase. _lock guards only the
 * current record, its target and the two task lists. The coordinators, the collector and the
 * pending verify are touched only on the driver thread.
 */
#include "sockets/JInet/Cda/JConnSpecProviderCda.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Cda/JCdaCoordinator.h"
#include "sockets/JInet/Cda/JCdaStartupCoordinator.h"
#include "sockets/JInet/Cda/JCdaVerifyCoordinator.h"
#include "sockets/JInet/Cda/JConnSpecProviderCdaTasks.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kLogFunction = u"sockets::jinet::JConnSpecProviderCda";

// "cda1", "cda2"... for the providers of the process, in order of construction.
QvString nextDriverName()
{
    // The counter is atomic, so providers constructed on different threads get distinct names.
    // Pre-increment makes the first one "cda1".
    static std::atomic<uint32> counter = 0;
    return QvString(u"cda") + QvString(++counter);
}

std::shared_ptr<JConnectionSpec> copyOf(const JConnectionSpec& spec)
{
    // Each listener gets its own copy, so a change to it (such as byDnsName) never reaches the
    // current record or another listener.
    return std::make_shared<JConnectionSpec>(spec);
}

// What a stopped provider answers when it would have to run a phase.
QvResult stoppedResult()
{
    return QvResult(QvError::eNotReady, u"Connection spec provider stopped");
}

} // namespace

// Used for the startup and full coordinators, which share these setters. The verify coordinator
// has a different set and is wired by hand in _startVerify.
template <class Coordinator>
void JConnSpecProviderCda::_wire(Coordinator& coordinator)
{
    coordinator.setListener(this);
    coordinator.setPool(&_getAddressPool());
    coordinator.setConfig(_getConfig());
    coordinator.setSpecStore(_getSpecStore());
    coordinator.setAuthProvider(_getAuthProvider());
    coordinator.setPorts(getPorts());
    coordinator.setResultCollector(&_collector);
    coordinator.setProtocol(_getSharedProtocol());
}

void JConnSpecProviderCda::AcquireSpecTask::run(jscheduler::IScheduler& scheduler)
{
    // When the provider is already gone, the cancel check is skipped and the task still hands over
    // what it was given.
    if (const std::shared_ptr<JConnSpecProviderCda> provider = _provider.lock()) {
        // A task of the same listener that ran first in this turn, or a cancel, took
        // this one out of the lists already: the listener has its answer or wants none.
        const AcquireTaskList cancelled = provider->_cancelTasks(scheduler, _listenerIdentity);
        // Example: two triggered tasks of listener L run in one turn. The first cancels both and
        // delivers. The second is not among the tasks it cancelled itself, so it returns, and L
        // hears only once.
        if (std::ranges::find(cancelled, this, &std::shared_ptr<AcquireSpecTask>::get) == cancelled.end()) return;
    }
    std::shared_ptr<JConnectionSpec> spec;
    std::optional<QvResult> failure;
    {
        // deliver and refuse fill these from other threads. Moving them out empties them, so the
        // same result is never handed over twice.
        std::lock_guard guard(_specLock);
        spec = std::move(_spec);
        failure = std::move(_failure);
    }
    const std::shared_ptr<IConnectionSpecListener> listener = _listener.lock();
    // The listener is held weakly: a listener that is already destroyed hears nothing.
    if (!listener) return;
    // When both are set, the record wins over the failure.
    if (spec) {
        listener->specAcquired(spec);
    } else if (failure) {
        listener->specFailed(*failure);
    }
}

JConnSpecProviderCda::JConnSpecProviderCda(std::shared_ptr<IJInetProtocol> protocol)
    : JConnSpecProviderBase(std::move(protocol)),
      JSchedulerDriver(nextDriverName().getText(), kLoopTimeoutMs)
{
}

JConnSpecProviderCda::~JConnSpecProviderCda()
{
    // The driver's tasks and the phases use the members: the thread ends first.
    stop();
}

void JConnSpecProviderCda::start()
{
    // Once stop has begun, start does nothing, so nothing runs again.
    if (_stopping) return;
    const std::shared_ptr<JInetConfig>& config = _getConfig();
    if (config && config->hasLinkConnectMonitor()) {
        // Registers the weak self pointer, so setSelf must come before start; without it an empty
        // pointer is registered.
        config->getLinkConnectMonitor()->addListener(std::weak_ptr<IJInetLinkConnectListener>(_self));
    }
    const QvResult started = JSchedulerDriver::start();
    // start returns nothing, so a failed driver start is only logged.
    if (started.failed()) QvResult::logResult(1, started, QV_LOCATION);
}

void JConnSpecProviderCda::stop()
{
    // exchange lets exactly one caller through, whether stop comes from the destructor or from
    // several threads.
    if (_stopping.exchange(true)) return;
    const std::shared_ptr<JInetConfig>& config = _getConfig();
    if (config && config->hasLinkConnectMonitor()) {
        config->getLinkConnectMonitor()->removeListener(std::weak_ptr<IJInetLinkConnectListener>(_self));
    }
    // join waits for the driver thread to end; its onThreadStop stops every phase before the task
    // lists are touched below.
    if (isRunning().getCode() == QvStatus::eYes) {
        JSchedulerDriver::stop();
        join();
    }
    // No phase runs for them any more.
    QvCriticalSectionLock lock(_lock);
    // Each waiting task gets the stopped result and moves to the delivering list, just as a
    // publish moves them with a record.
    for (const std::shared_ptr<AcquireSpecTask>& task : _waitingTasks) task->refuse(stoppedResult());
    _deliveringTasks.insert(_deliveringTasks.end(), _waitingTasks.begin(), _waitingTasks.end());
    _waitingTasks.clear();
}

void JConnSpecProviderCda::acquire(jscheduler::IScheduler& scheduler,
                                   const std::shared_ptr<IConnectionSpecListener>& listener)
{
    if (!listener) return;
    std::shared_ptr<JConnectionSpec> current;
    bool stopped = false;
    {
        // The check and the parking share one lock section. Otherwise a publish could fall between
        // them, and the listener would wait for a record that was already handed out.
        QvCriticalSectionLock lock(_lock);
        current = _currentSpec;
        stopped = _stopping;
        if (!current && !stopped) _addWaitingTask(scheduler, listener);
    }
    // The listener is called only after the lock is released.
    if (current) {
        listener->specAcquired(copyOf(*current));
        return;
    }
    if (stopped) {
        listener->specFailed(stoppedResult());
        return;
    }
    // The listener is already parked, so the publish at the end of the full phase answers it.
    requestCda();
}

void JConnSpecProviderCda::cancel(jscheduler::IScheduler& scheduler, const IConnectionSpecListener& listener)
{
    // The cancelled tasks returned are not needed here.
    _cancelTasks(scheduler, &listener);
}

void JConnSpecProviderCda::requestDetection()
{
    requestCda();
}

void JConnSpecProviderCda::acquireForTarget(const std::shared_ptr<JAddress>& target, bool byDnsName,
                                            jscheduler::IScheduler& scheduler,
                                            const std::shared_ptr<IConnectionSpecListener>& listener)
{
    if (!listener) return;
    std::shared_ptr<JConnectionSpec> current;
    std::shared_ptr<JConnectionSpec> candidate;
    bool stopped = false;
    {
        QvCriticalSectionLock lock(_lock);
        current = _currentSpec;
        stopped = _stopping;
        if (stopped) {
            // No verify runs any more: the current record as it is, if there is one.
            if (current && byDnsName) {
                // The current record is copied before byDnsName is set, so the shared current
                // record is left unchanged.
                current = copyOf(*current);
                current->byDnsName = true;
            }
        } else if (!current || !target) {
            _addWaitingTask(scheduler, listener);
        } else if (target != _currentTarget) {
            _addWaitingTask(scheduler, listener);
            // The candidate is copied under the lock, so a publish running at the same time cannot
            // change the record it starts from.
            candidate = copyOf(*current);
            if (byDnsName) candidate->byDnsName = true;
        }
    }
    if (stopped) {
        if (current) {
            listener->specAcquired(copyOf(*current));
        } else {
            listener->specFailed(stoppedResult());
        }
    } else if (!current || !target) {
        requestCda();
    } else if (candidate) {
        requestVerify(candidate, target);
    } else {
        // The target is the one the current record reached, so the listener is answered at once.
        listener->specAcquired(copyOf(*current));
    }
}

void JConnSpecProviderCda::requestCda()
{
    QvDebug::logMessage(1, kLogFunction, nullptr, u"JConnSpecProviderCda: CDA requested");
    // Only posted: after stop the driver refuses the task and no phase starts.
    _postToDriver(std::make_shared<KickCdaTask>(*this));
}

void JConnSpecProviderCda::requestVerify(const std::shared_ptr<JConnectionSpec>& spec,
                                         const std::shared_ptr<JAddress>& target)
{
    QvDebug::logMessage(1, kLogFunction, nullptr, u"JConnSpecProviderCda: CDA verify requested");
    _postToDriver(std::make_shared<KickCdaVerifyTask>(*this, spec, target));
}

void JConnSpecProviderCda::handleCdaFinished(const std::shared_ptr<JAddress>& address)
{
    _publishBest(address);
    // Retired rather than destroyed, because this call runs inside the full coordinator's own
    // report.
    _retire(std::move(_full));
}

void JConnSpecProviderCda::handleCdaStartupFinished(const std::shared_ptr<JAddress>& address)
{
    QvDebug::logMessage(0, kLogFunction, nullptr, u"CDA Startup finished with %u spec(s)",
                        static_cast<uint32>(_collector.count()));
    // Retiring leaves the collector alone, so the count below still holds the startup phase's
    // results.
    _retire(std::move(_startup));
    // Example: the known record verified at the second gateway gives count 1, and it is published
    // with that gateway's address. Count 0 starts a full phase with an empty collector.
    if (_collector.count() > 0) {
        _publishBest(address);
        return;
    }
    _collector.clear();
    _full = _makeFullCoordinator();
    _full->start(*_driverScheduler, kPhaseBudgetMs);
}

void JConnSpecProviderCda::handleCdaVerifyFinished(const std::shared_ptr<JAddress>& address)
{
    // The verify coordinator submits to the collector before it reports, so an empty collector
    // means the record did not verify.
    const bool failed = _collector.count() == 0;
    QvDebug::logMessage(0, kLogFunction, nullptr, failed ? u"CDA Verify failed" : u"CDA Verify succeeded");
    _retire(std::move(_verify));
    if (failed) {
        // The verify that waited goes first, then the full phase asked for (or
        // interrupted) while verify ran.
        if (_nextVerify) {
            // The request is moved out and the optional emptied before the new verify starts, so a
            // request that arrives during that verify waits its own turn.
            const VerifyRequest next = std::move(*_nextVerify);
            _nextVerify.reset();
            _startVerify(next.spec, next.target);
            return;
        }
        // This full phase was created while the verify ran, either by _startCda or by the
        // interruption in _startVerify.
        if (_full) _full->start(*_driverScheduler, kPhaseBudgetMs);
        return;
    }
    // The publish answers the acquirers of the verify that waited too.
    _nextVerify.reset();
    _publishBest(address);
    _full.reset();
}

void JConnSpecProviderCda::linkEstablished(int32)
{
    // Each link event is only posted, so the reaction runs on the driver thread. The link type is
    // not used.
    _postToDriver(std::make_shared<NotifyLinkConnectionEstablishedTask>(*this));
}

void JConnSpecProviderCda::linkLost()
{
    _postToDriver(std::make_shared<NotifyLinkConnectionLostTask>(*this));
}

void JConnSpecProviderCda::defaultRouteChanged(int32)
{
    _postToDriver(std::make_shared<NotifyDefaultRouteChangedTask>(*this));
}

QvResult JConnSpecProviderCda::onThreadStart()
{
    // The startup phase is the first task the driver thread runs.
    return injectTask(std::make_shared<KickCdaStartupTask>(*this), false);
}

void JConnSpecProviderCda::onThreadStop()
{
    _stopPhases();
    // Retired coordinators are freed only after every phase has stopped, on the driver thread.
    _retired.clear();
}

void JConnSpecProviderCda::_startCda()
{
    if (_stopping) return;
    if (!_hasLink(u"CDA not started due to lack of link-level connection")) return;
    // A running startup or full phase absorbs the request.
    if (_startup || _full) return;
    _full = _makeFullCoordinator();
    // Verify runs: its result decides whether the full phase runs.
    if (_verify) return;
    // Cleared so no result from an earlier phase is published with this one.
    _collector.clear();
    _full->start(*_driverScheduler, kPhaseBudgetMs);
}

void JConnSpecProviderCda::_startStartupCda()
{
    if (_stopping) return;
    if (!_hasLink(u"Startup CDA not started due to lack of link-level connection")) return;
    // The startup phase starts only when no phase runs.
    if (_startup || _full || _verify) return;
    _collector.clear();
    _startup = std::make_unique<JCdaStartupCoordinator>();
    _wire(*_startup);
    _startup->start(*_driverScheduler, kPhaseBudgetMs);
}

void JConnSpecProviderCda::_startVerify(const std::shared_ptr<JConnectionSpec>& spec,
                                        const std::shared_ptr<JAddress>& target)
{
    if (_stopping) return;
    if (!_hasLink(u"Verify CDA not started due to lack of link-level connection")) return;
    if (_verify) {
        // Only the latest request is kept: a third request replaces the second.
        _nextVerify = VerifyRequest{spec, target};
        return;
    }
    // An interrupted startup phase is discarded and is not rerun.
    if (_startup) _startup->stop();
    _startup.reset();
    if (_full) {
        // Interrupted: a fresh full phase runs if the verify fails.
        _full->stop();
        // The stopped coordinator is retired, not destroyed, and a fresh unstarted one takes its
        // place until the verify ends.
        _retire(std::move(_full));
        _full = _makeFullCoordinator();
    }
    _collector.clear();
    _verify = std::make_shared<JCdaVerifyCoordinator>();
    _verify->setListener(this);
    _verify->setPool(&_getAddressPool());
    _verify->setConfig(_getConfig());
    _verify->setAuthProvider(_getAuthProvider());
    _verify->setSpecCompiler(getSpecCompiler());
    _verify->setResultCollector(&_collector);
    _verify->setTarget(target);
    // The verifier gets its own copy of the record and a fresh extra.
    _verify->setSpec(copyOf(*spec), std::make_shared<JSpecExtra>());
    _verify->start(*_driverScheduler, kPhaseBudgetMs);
}

void JConnSpecProviderCda::_onLinkEstablished()
{
    QvDebug::logMessage(1, kLogFunction, nullptr, u"Start CDA since link-level connection was established");
    _startCda();
}

void JConnSpecProviderCda::_onLinkLost()
{
    QvDebug::logMessage(1, kLogFunction, nullptr, u"Stop CDA since link-level connection was lost");
    _stopPhases();
}

void JConnSpecProviderCda::_onDefaultRouteChanged()
{
    QvDebug::logMessage(1, kLogFunction, nullptr, u"Start CDA since the default route changed");
    _startCda();
}

bool JConnSpecProviderCda::_hasLink(const QvChar* notStartedText) const
{
    const std::shared_ptr<JInetConfig>& config = _getConfig();
    // Without a link monitor the provider always counts as connected.
    if (!config || !config->hasLinkConnectMonitor()) return true;
    int32 linkType = JLinkType::eNotConnected;
    // isConnected fills linkType, but only its yes or no answer is used.
    if (config->getLinkConnectMonitor()->isConnected(&linkType)) return true;
    QvDebug::logMessage(1, kLogFunction, nullptr, notStartedText);
    return false;
}

std::unique_ptr<JCdaCoordinator> JConnSpecProviderCda::_makeFullCoordinator()
{
    auto full = std::make_unique<JCdaCoordinator>();
    _wire(*full);
    return full;
}


void JConnSpecProviderCda::_stopPhases()
{
    if (_startup) _startup->stop();
    _startup.reset();
    if (_full) _full->stop();
    _full.reset();
    if (_verify) _verify->cancel();
    _verify.reset();
    _nextVerify.reset();
}

void JConnSpecProviderCda::_retire(std::shared_ptr<void> coordinator)
{
    // A null coordinator is ignored, so retiring a member that is already empty is harmless.
    if (coordinator) _retired.push_back(std::move(coordinator));
}

void JConnSpecProviderCda::_publishBest(const std::shared_ptr<JAddress>& target)
{
    if (_collector.count() == 0) return;
    // The collector's first entry is taken as the best record.
    const std::shared_ptr<JConnectionSpec> best = _collector.getEntry(0).spec;
    // Cleared before the publish, so the next phase starts with an empty collector.
    _collector.clear();
    if (best) _publish(best, target);
}

void JConnSpecProviderCda::_publish(const std::shared_ptr<JConnectionSpec>& spec,
                                    const std::shared_ptr<JAddress>& target)
{
    std::size_t waiting = 0;
    {
        QvCriticalSectionLock lock(_lock);
        // The count is read only for the log line; it may change before the hand-out below.
        waiting = _waitingTasks.size();
    }
    QvDebug::logMessage(0, kLogFunction, nullptr, u"Publish spec to %u acquirers", static_cast<uint32>(waiting));
    // The store serves its own acquirers: never under the provider's lock.
    if (const std::shared_ptr<IConnectionSpecStore>& store = _getSpecStore()) store->storeSpec(spec);

    // The current record, its target and the hand-out change together under one lock, so a
    // concurrent acquire either sees the new record or is in the list that receives it.
    QvCriticalSectionLock lock(_lock);
    _currentSpec = spec;
    _currentTarget = target;
    // Every waiting task gets its own copy. The tasks stay in the delivering list until they run
    // or are cancelled.
    for (const std::shared_ptr<AcquireSpecTask>& task : _waitingTasks) task->deliver(copyOf(*spec));
    _deliveringTasks.insert(_deliveringTasks.end(), _waitingTasks.begin(), _waitingTasks.end());
    _waitingTasks.clear();
}

void JConnSpecProviderCda::_addWaitingTask(jscheduler::IScheduler& scheduler,
                                           const std::shared_ptr<IConnectionSpecListener>& listener)
{
    auto task = std::make_shared<AcquireSpecTask>(_self, scheduler, listener);
    // Registered with its scheduler, so it runs on the acquirer's scheduler when its trigger
    // fires.
    scheduler.addTriggeredTask(task, task->getTrigger());
    _waitingTasks.push_back(std::move(task));
}

JConnSpecProviderCda::AcquireTaskList JConnSpecProviderCda::_cancelTasks(jscheduler::IScheduler& scheduler,
                                                                         const IConnectionSpecListener* listener)
{
    AcquireTaskList cancelled;
    {
        QvCriticalSectionLock lock(_lock);
        for (AcquireTaskList* list : {&_waitingTasks, &_deliveringTasks}) {
            // stable_partition moves the matching tasks to the end and keeps the rest in their
            // order, so the tail can be collected and erased.
            const auto firstCancelled = std::stable_partition(
                list->begin(), list->end(), [&](const auto& task) { return !task->isFor(scheduler, listener); });
            cancelled.insert(cancelled.end(), firstCancelled, list->end());
            list->erase(firstCancelled, list->end());
        }
    }
    // Removed from the scheduler outside the provider's lock.
    for (const std::shared_ptr<AcquireSpecTask>& task : cancelled) scheduler.removeTask(task);
    return cancelled;
}

void JConnSpecProviderCda::_postToDriver(std::shared_ptr<DriverTask> task)
{
    // Refused once the provider stops: nothing starts then.
    injectTask(std::move(task), false);
}

} // namespace sockets::jinet
