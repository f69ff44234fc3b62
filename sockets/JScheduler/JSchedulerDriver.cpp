#include "sockets/JScheduler/JSchedulerDriver.h"

#include <new>

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"

namespace sockets::jscheduler {

JSchedulerDriver::DriverInjectionTask::DriverInjectionTask(JSchedulerDriver& driver)
    : JTriggeredTaskBase(u"InjectTask", false), _driver(driver)
{
}

void JSchedulerDriver::DriverInjectionTask::run(IScheduler& scheduler)
{
    _driver._takeInjections(scheduler);
    // The loop dropped this entry when it fired.
    scheduler.addTriggeredTask(_driver._injectionTask, getTrigger());
}

JSchedulerDriver::JSchedulerDriver(const QvChar* name, uint32 loopTimeoutMs, std::shared_ptr<ISchedulerClock> clock,
                                   StartAnswer answer)
    : QvThread(name, kComMultithreaded), _scheduler(std::move(clock)), _initEvent(u"JSchedulerDriverInit", 1),
      _loopTimeoutMs(loopTimeoutMs), _startAnswer(answer)
{
}

JSchedulerDriver::~JSchedulerDriver()
{
    // The loop must not outlive the scheduler it turns.
    if (isRunning().getCode() == QvStatus::eYes) {
        stop();
        join();
    }
}

QvResult JSchedulerDriver::start()
{
    {
        QvCriticalSectionLock lock(_lock);
        // A thread starts once; the loop of a first start keeps its injection task.
        if (_injectionTask) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
        std::shared_ptr<DriverInjectionTask> injectionTask(new (std::nothrow) DriverInjectionTask(*this));
        if (!injectionTask) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        _injectionTask = std::move(injectionTask);
        // Injections made before the start are taken in the first turn.
        if (!_pendingTasks.empty() || !_pendingTriggeredTasks.empty()) _injectionTask->getTrigger()->set();
    }

    const QvResult started = QvThread::start();
    if (started.failed()) {
        QvCriticalSectionLock lock(_lock);
        _stopping = true;
        return QvResult::errorReturned(started, QV_LOCATION);
    }
    if (_startAnswer == StartAnswer::eAtOnce) {
        _startedWithoutWait = true;
        return QvResult(QvError::eNoError);
    }
    QvResult waited = _initEvent.wait(kInfinite);
    if (waited.getCode() != QvError::eNoError) {
        waited.appendMessage(u"Failed waiting for initialization to complete");
        return waited;
    }
    return _initResult;
}

QvResult JSchedulerDriver::injectTask(std::shared_ptr<ISchedulerTask> task, bool runAtStop)
{
    if (!task) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    return _inject(nullptr, std::move(task), runAtStop);
}

QvResult JSchedulerDriver::injectTriggeredTask(std::shared_ptr<JTriggeredTaskBase> task)
{
    if (!task) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    return _inject(std::move(task), nullptr, false);
}

void JSchedulerDriver::stop()
{
    // A stop seen before the thread began would skip run() and with it the
    // stop-time injections. Waited outside the lock, which a failing hook takes
    // before it signals; on the driver thread itself the loop has begun already.
    if (_startedWithoutWait.load()) (void)_initEvent.wait(kInfinite);
    QvCriticalSectionLock lock(_lock);
    if (isRunning().getCode() != QvStatus::eYes) return;
    _stopping = true;
    requestStop();
    _scheduler.wakeUp();
}

QvResult JSchedulerDriver::join()
{
    return QvThread::join(kInfinite, false, true);
}

QvResult JSchedulerDriver::onThreadStart()
{
    return QvResult(QvError::eNoError);
}

void JSchedulerDriver::onThreadStop()
{
}

QvResult JSchedulerDriver::run()
{
    _initResult = onThreadStart();
    if (_initResult.failed()) {
        {
            // Refused before start answers, so that no injection is taken for a loop that never runs.
            QvCriticalSectionLock lock(_lock);
            _stopping = true;
            _pendingTriggeredTasks.clear();
            _pendingTasks.clear();
        }
        _initEvent.set();
        return _initResult;
    }
    // Set whatever the hook answered, so that start never hangs.
    _initEvent.set();

    _scheduler.addTriggeredTask(_injectionTask, _injectionTask->getTrigger());
    while (!isStopRequested()) _scheduler.runOnce(_loopTimeoutMs);
    _scheduler.removeTask(_injectionTask);
    _finishInjections();
    onThreadStop();
    return QvResult(QvError::eNoError);
}

QvResult JSchedulerDriver::_inject(std::shared_ptr<JTriggeredTaskBase> triggered,
                                   std::shared_ptr<ISchedulerTask> task, bool runAtStop)
{
    QvCriticalSectionLock lock(_lock);
    if (_stopping) return QvResult::makeError(QvError::eBadState, u"Scheduler is stopping", QV_LOCATION);
    if (triggered) _pendingTriggeredTasks.push_back(std::move(triggered));
    if (task) _pendingTasks.push_back(InjectedTask{runAtStop, std::move(task)});
    // Before start there is no trigger yet: start sets it for what is pending.
    if (_injectionTask) {
        _injectionTask->getTrigger()->set();
        _scheduler.wakeUp();
    }
    return QvResult(QvError::eNoError);
}

void JSchedulerDriver::_takeInjections(IScheduler& scheduler)
{
    std::vector<std::shared_ptr<JTriggeredTaskBase>> triggeredTasks;
    std::vector<InjectedTask> tasks;
    {
        QvCriticalSectionLock lock(_lock);
        triggeredTasks.swap(_pendingTriggeredTasks);
        tasks.swap(_pendingTasks);
    }
    for (const std::shared_ptr<JTriggeredTaskBase>& triggered : triggeredTasks) {
        scheduler.addTriggeredTask(triggered, triggered->getTrigger());
    }
    for (const InjectedTask& injected : tasks) injected.task->run(scheduler);
}

void JSchedulerDriver::_finishInjections()
{
    std::vector<InjectedTask> tasks;
    {
        QvCriticalSectionLock lock(_lock);
        // From here on every injection is refused, so none can be lost unseen.
        _stopping = true;
        tasks.swap(_pendingTasks);
        _pendingTriggeredTasks.clear();
    }
    for (const InjectedTask& injected : tasks) {
        if (injected.runAtStop) injected.task->run(_scheduler);
    }
}

} // namespace sockets::jscheduler
