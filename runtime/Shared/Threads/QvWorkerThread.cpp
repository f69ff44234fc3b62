#include "runtime/Shared/Threads/QvWorkerThread.h"

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "runtime/Shared/Threads/QvSyncGroup.h"

namespace {
constexpr uint32 kStopPollMs = 50;
}

QvWorkerThread::QvWorkerThread(const QvChar* name, int32 comMode) : QvThread(name, comMode) {}

QvWorkerThread::~QvWorkerThread()
{
    // The body uses this object's queue and condition: it must have ended
    // before they go (a running thread cannot be killed here).
    uint32 self = 0;
    getCurrentThreadId(&self);
    if (self != getThreadId() && isRunning().getCode() == QvStatus::eYes) {
        requestStop();
        join(kInfinite, false, true);
    }
    // A worker destroyed without running its queue leaves no waiter hanging.
    _closeQueue();
}

QvResult QvWorkerThread::addTask(std::shared_ptr<QvTask> task)
{
    if (!task) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    {
        QvCriticalSectionLock lock(_section);
        if (!_closed) {
            _tasks.push_back(std::move(task));
            _condition.signal();
            return QvResult(QvError::eNoError);
        }
    }
    task->_completeCanceled();
    return QvResult(QvError::eNoError);
}

uint32 QvWorkerThread::getQueuedCount()
{
    QvCriticalSectionLock lock(_section);
    return static_cast<uint32>(_tasks.size());
}

QvResult QvWorkerThread::run()
{
    QvResult ending(QvError::eNoError);
    for (;;) {
        std::shared_ptr<QvTask> task;
        {
            QvCriticalSectionLock lock(_section);
            while (_tasks.empty() && !isStopRequested()) _condition.wait(_section, kInfinite);
            if (isStopRequested()) break;
            task = _tasks.front();
            _frontBegun = true;
        }
        int32 disposition = QvTask::kGoOn;
        const QvResult result = task->execute(*this, disposition);
        const bool ends =
            disposition == QvTask::kEndWorkerWithResult || disposition == QvTask::kEndWorkerWithNoError;
        {
            QvCriticalSectionLock lock(_section);
            if (!_tasks.empty() && _tasks.front() == task) _tasks.pop_front();
            _frontBegun = false;
            // Closed with the pop: a flush that finds the queue empty must not
            // take the ending worker for an idle one.
            if (ends) _closed = true;
        }
        if (disposition == QvTask::kEndWorkerWithResult) {
            ending = result;
            break;
        }
        if (disposition == QvTask::kEndWorkerWithNoError) break;
    }
    _closeQueue();
    return ending;
}

void QvWorkerThread::_closeQueue()
{
    std::deque<std::shared_ptr<QvTask>> unrun;
    {
        QvCriticalSectionLock lock(_section);
        _closed = true;
        unrun.swap(_tasks);
    }
    for (const std::shared_ptr<QvTask>& task : unrun) task->_completeCanceled();
}

void QvWorkerThread::cancelQueued()
{
    std::deque<std::shared_ptr<QvTask>> unrun;
    {
        QvCriticalSectionLock lock(_section);
        unrun.swap(_tasks);
        if (_frontBegun) {
            _tasks.push_back(std::move(unrun.front()));
            unrun.pop_front();
        }
    }
    for (const std::shared_ptr<QvTask>& task : unrun) task->_completeCanceled();
}

QvResult QvWorkerThread::requestStop()
{
    QvCriticalSectionLock lock(_section);
    const QvResult stopped = QvThread::requestStop();
    if (stopped.failed()) return QvResult::errorReturned(stopped, QV_LOCATION);
    const QvResult woken = _condition.signal();
    if (woken.failed()) return QvResult::errorReturned(woken, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvWorkerThread::stop()
{
    requestStop();
    while (isRunning().getCode() == QvStatus::eYes) {
        _condition.signal();
        // Each turn lasts what a 50 ms sleep would, but ends as soon as the
        // thread does. Called on the worker itself, the wait cannot be had: a
        // plain sleep, as the thread cannot end while it is in here.
        const int32 waited = join(kStopPollMs, false, false).getCode();
        if (waited != QvError::eNoError && waited != QvError::eTimeout) sleep(kStopPollMs);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvWorkerThread::flush(uint32 ms, bool failIfNotStarted)
{
    const bool started = _getRunState() != kStateCreated;
    if (failIfNotStarted && !started) {
        return QvResult::errorReturned(QvThreadError::eNotRunning, QV_LOCATION);
    }
    if (started) {
        // A running worker with nothing queued has run everything queued
        // before the call: no marker needs to make the round trip through it.
        QvCriticalSectionLock lock(_section);
        if (_tasks.empty() && !_closed && !isStopRequested()) return QvResult(QvError::eNoError);
    }
    auto marker = std::make_shared<QvEmptyTask>();
    const QvResult queued = addTask(marker);
    if (queued.failed()) return QvResult::errorReturned(queued, QV_LOCATION);

    QvSyncGroup group;
    QvResult added = group.add(&marker->getCompletionEvent(), nullptr);
    if (added.succeeded()) added = group.add(this, nullptr);
    if (added.failed()) return QvResult::errorReturned(added, QV_LOCATION);

    uint32 index = 0;
    const QvResult waited = group.wait(ms, false, &index);
    if (waited.getCode() != QvError::eNoError) return waited;
    // A marker completed by the worker (not cancelled because it ended) means
    // the queue ahead of it ran.
    const bool markerRan = marker->getResult().getCode() == QvError::eNoError;
    return markerRan ? QvResult(QvError::eNoError) : QvResult::errorReturned(QvThreadError::eNotRunning, QV_LOCATION);
}
