/*
 * Each turn waits on the sockets, then runs the timed tasks (keyed by epoch milliseconds), then
 * the triggered tasks (keyed by events), then the FIFO of posted tasks. Inter-thread and async
 * work go to thread pools made on first use. The adapter handed to the inter-thread pool carries a
 * callback that wakes the loop through _wakeUp, so that the matching triggered task runs on the
 * loop thread.
 */
#include "sockets/JScheduler/JScheduler.h"

#include <algorithm>

#include "sockets/JScheduler/JInterThreadTask.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"
#include "sockets/JScheduler/QvTaskAdapter.h"

namespace sockets::jscheduler {

namespace {

std::shared_ptr<ISchedulerClock> clockOrSystem(std::shared_ptr<ISchedulerClock> clock)
{
    return clock ? std::move(clock) : ISchedulerClock::system();
}

} // namespace

// _sockets takes the resolved clock, which works because _clock is declared before it.
JScheduler::JScheduler(std::shared_ptr<ISchedulerClock> clock)
    : _clock(clockOrSystem(std::move(clock))), _sockets(_clock)
{
}

JScheduler::~JScheduler()
{
    // The pools stop first, while the wake-up and the tasks their threads may still reach are
    // alive.
    if (_notifyTaskPool) {
        _notifyTaskPool->stop();
        _notifyTaskPool.reset();
    }
    if (_interThreadTaskPool) {
        _interThreadTaskPool->stop();
        _interThreadTaskPool.reset();
    }
    _postedTasks.clear();
    _triggeredTasks.clear();
    _timedTasks.clear();
    _sockets.clear();
}

void JScheduler::scheduleTask(std::shared_ptr<ISchedulerTask> task, uint32 delayMs)
{
    // A period of 0 makes the task one-shot. Scheduled at 1000 with a delay of 250, it is due at
    // 1250 and runs at the first turn that reads the clock at or after that time.
    _timedTasks.add(std::move(task), _clock->getEpochMilliseconds() + delayMs, 0);
}

void JScheduler::schedulePeriodic(std::shared_ptr<ISchedulerTask> task, uint32 periodMs)
{
    // The first firing is one period from now, and later firings follow every periodMs.
    _timedTasks.add(std::move(task), _clock->getEpochMilliseconds() + periodMs, periodMs);
}

void JScheduler::addTriggeredTask(std::shared_ptr<ISchedulerTask> task, std::shared_ptr<QvEvent> trigger)
{
    // Only JTriggeredTaskBase tasks learn the wake-up, so that setting their trigger from another
    // thread ends the loop's wait.
    if (auto* triggered = dynamic_cast<JTriggeredTaskBase*>(task.get())) triggered->setLoopWakeUp(_wakeUp);
    _triggeredTasks.add(std::move(task), std::move(trigger));
}

void JScheduler::postTask(std::shared_ptr<ISchedulerTask> task)
{
    if (task) _postedTasks.push_back(std::move(task));
}

void JScheduler::removeTask(const std::shared_ptr<ISchedulerTask>& task)
{
    // Tasks are matched by raw pointer in all three lists. Only the first triggered entry for the
    // pointer is removed.
    const ISchedulerTask* const identity = task.get();
    _timedTasks.remove(identity);
    _triggeredTasks.removeFirst(identity);
    std::erase_if(_postedTasks, [identity](const std::shared_ptr<ISchedulerTask>& posted) {
        return posted.get() == identity;
    });
}

QvResult JScheduler::startInterThreadTask(const std::shared_ptr<JInterThreadTask>& task)
{
    if (!task) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    QvDynamicThreadPool& pool = _interThreadPool();
    // The same upcast pointer serves both adding and removing, so the identities match.
    const std::shared_ptr<JTriggeredTaskBase> triggeredPart = task;
    addTriggeredTask(triggeredPart, triggeredPart->getTrigger());
    QvResult added = pool.addTask(std::make_shared<QvTaskAdapter>(task, [this] { _wakeUp->wake(); }));
    // The work will never run: nothing would ever set the trigger.
    if (added.failed()) removeTask(triggeredPart);
    return added;
}

void JScheduler::cancelInterThreadTask(const std::shared_ptr<JInterThreadTask>& task)
{
    if (!task) return;
    _interThreadPool();
    // Only the loop's triggered entry is removed. Work already handed to the pool is not withdrawn
    // here.
    removeTask(std::shared_ptr<JTriggeredTaskBase>(task));
}

QvResult JScheduler::runAsync(std::shared_ptr<QvTask> job)
{
    if (!job) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // The "Notify" pool has at most one thread, so async jobs run one after another off the loop
    // thread.
    return _notifyPool().addTask(std::make_shared<QvTaskAdapter>(std::move(job)));
}

void JScheduler::runOnce(uint32 timeoutMs)
{
    // A wake-up descriptor that the select saw unreadable has nothing to drain;
    // a wake made since keeps it readable for the next wait.
    if (_sockets.poll(timeoutMs, _wakeUp->getHandle())) _wakeUp->drain();
    // The clock is read after the wait, so timers that fell due during it fire in this turn.
    _timedTasks.runDue(*this, _clock->getEpochMilliseconds());
    _triggeredTasks.runTriggered(*this);
    // Posted tasks run last, so that tasks posted by timers or triggered tasks run in the same
    // turn.
    _runPosted();
}

QvResult JScheduler::setSocketListener(const std::shared_ptr<JSocket>& socket, uint32 interest,
                                       std::shared_ptr<ISocketEvent> listener)
{
    return _sockets.setSocketListener(socket, interest, std::move(listener));
}

bool JScheduler::waitIdle(uint32 timeoutMs, platform::net::Socket otherWake, bool& otherWoken)
{
    platform::net::SocketSet wakes;
    wakes.add(_wakeUp->getHandle());
    wakes.add(otherWake);
    const bool early = _sockets.waitReady(timeoutMs, wakes);
    // The wake-up is drained only when this wait saw it readable. A wake that came in between
    // stays readable for the next wait.
    if (wakes.contains(_wakeUp->getHandle())) _wakeUp->drain();
    otherWoken = wakes.contains(otherWake);
    return early;
}

void JScheduler::_runPosted()
{
    // Emptiness is checked on every pass, so a task posted by a posted task extends this same
    // drain.
    while (!_postedTasks.empty()) {
        // The task is taken off the queue before it runs, so that a run which posts or removes
        // tasks does not disturb the entry being run.
        const std::shared_ptr<ISchedulerTask> task = std::move(_postedTasks.front());
        _postedTasks.pop_front();
        task->run(*this);
    }
}

QvDynamicThreadPool& JScheduler::_interThreadPool()
{
    if (!_interThreadTaskPool) {
        // Created on first use, with at most 10 threads, each retired after 30 s idle.
        _interThreadTaskPool = std::make_unique<QvDynamicThreadPool>(u"JInterThreadSchedulerPool", 0, 10, 30);
    }
    return *_interThreadTaskPool;
}

QvDynamicThreadPool& JScheduler::_notifyPool()
{
    if (!_notifyTaskPool) _notifyTaskPool = std::make_unique<QvDynamicThreadPool>(u"Notify", 0, 1, 15);
    return *_notifyTaskPool;
}

} // namespace sockets::jscheduler
