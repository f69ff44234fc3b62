/*
 * Runs a pool worker's loop. Under the pool's lock it takes the front task from the pool's queue,
 * waiting on the pool's condition in 1 s steps while the queue is empty. It then runs the task
 * outside the lock and completes it with the task's result. The pool's _idleWorkers count rises
 * while the worker waits and falls when it leaves with a task or to end; the pool compares that
 * count with the queue length to decide on starting another worker.
 */
#include "runtime/Shared/Threads/QvDynamicPoolWorkerThread.h"

#include <limits>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "runtime/Shared/Time/QvDeadline.h"

QvDynamicPoolWorkerThread::QvDynamicPoolWorkerThread(QvDynamicThreadPool& pool, uint32 index, bool mayEndWhenIdle,
                                                     bool countedIdle)
    : QvThread(u"QvDynamicPoolWorkerThread", kComMultithreaded), _pool(pool), _index(index),
      _mayEndWhenIdle(mayEndWhenIdle), _countedIdle(countedIdle)
{
}

QvDynamicPoolWorkerThread::~QvDynamicPoolWorkerThread() = default;

void QvDynamicPoolWorkerThread::_setLogName(const QvTask* task)
{
    QvString logName;
    if (task == nullptr) {
        logName.formatLimited(QvTask::kMaximumLogNameLength, u"%s(%Iu)", _pool._name.getText(),
                              static_cast<size_t>(_index));
    } else {
        const QvString taskName = task->getName();
        logName.formatLimited(QvTask::kMaximumLogNameLength, u"%s(%Iu)(%s)(%d)", _pool._name.getText(),
                              static_cast<size_t>(_index), taskName.getText(), task->getId());
    }
    QvDebug::setThreadLogName(logName.getText());
}

QvResult QvDynamicPoolWorkerThread::run()
{
    for (;;) {
        _setLogName(nullptr);
        std::shared_ptr<QvTask> task = _getNextTask();
        if (!task) return QvResult(QvError::eNoError);
        _setLogName(task.get());
        // If run does not set the result, the task is completed with eIncomplete.
        QvResult result(QvError::eIncomplete);
        task->run(result, *this);
        task->_complete(result);
    }
}

std::shared_ptr<QvTask> QvDynamicPoolWorkerThread::_getNextTask()
{
    QvCriticalSectionLock lock(_pool._lock);
    // The idle time is computed in 64 bits and capped at INT32_MAX ms. For example, 3000000 s is
    // 3e9 ms, which caps to 2147483647. A negative idle time is passed on as -1.
    const int64 idleMs = static_cast<int64>(_pool._idleSeconds) * 1000;
    const int64 idleLimitMs = std::min<int64>(idleMs, std::numeric_limits<int32>::max());
    QvDeadline idleEnd(idleMs < 0 ? -1 : static_cast<int32>(idleLimitMs));
    // A worker that the pool counted idle when it started skips its own count once, so it is never
    // counted twice.
    if (_countedIdle) {
        _countedIdle = false;
    } else {
        ++_pool._idleWorkers;
    }
    for (;;) {
        const bool stopRequested = isStopRequested();
        // A stop request wins over queued tasks. They stay queued, and the pool's stop completes
        // them as canceled.
        if (stopRequested || !_pool._tasks.empty()) {
            --_pool._idleWorkers;
            if (stopRequested) return nullptr;
            std::shared_ptr<QvTask> next = std::move(_pool._tasks.front());
            _pool._tasks.pop_front();
            return next;
        }
        if (_mayEndWhenIdle && idleEnd.isExpired()) {
            // Ending on idleness marks the worker as stop-requested, which is what lets the pool
            // reuse its slot.
            requestStop();
            --_pool._idleWorkers;
            return nullptr;
        }
        // The wait releases the pool lock and retakes it. A wake-up, a spurious one or a 1 s
        // timeout all just go round the loop and look again.
        _pool._condition.wait(_pool._lock, kIdleCheckMs);
    }
}
