#include "runtime/Shared/Threads/QvDynamicThreadPool.h"

#include <algorithm>
#include <new>
#include <thread>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "platform/thread/ThreadIdentity.h"
#include "runtime/Shared/Threads/QvDynamicPoolWorkerThread.h"

namespace {
// How long a slot's ended worker gets to finish before its slot is reused.
constexpr uint32 kEndedWorkerJoinMs = 5000;
} // namespace

QvDynamicThreadPool::QvDynamicThreadPool(const QvChar* name, uint32 initialWorkers, uint32 maximumWorkers,
                                         int32 idleSeconds)
    : _name(name), _initialWorkers(std::min(initialWorkers, maximumWorkers)), _maximumWorkers(maximumWorkers),
      _idleSeconds(idleSeconds)
{
    _workers.resize(_maximumWorkers);
}

QvDynamicThreadPool::~QvDynamicThreadPool()
{
    bool stopped;
    {
        QvCriticalSectionLock lock(_lock);
        stopped = _stopping;
    }
    // Workers wait on this pool's condition: they must be gone before it is.
    // On its own worker that one cannot be joined and returns into freed memory.
    if (isWorkerThread()) {
        QvDebug::logAssertionFormat(u"Pool \"%s\" destroyed on its own worker",
                                    QvDebug::locationText(QV_LOCATION).getText(), _name.getText());
    }
    if (!stopped) stop();
    _workers.clear();
}

bool QvDynamicThreadPool::_startWorker(uint32 slot, bool mayEndWhenIdle, bool countedIdle)
{
    try {
        _workers[slot] = std::make_unique<QvDynamicPoolWorkerThread>(*this, slot + 1, mayEndWhenIdle, countedIdle);
    } catch (const std::bad_alloc&) {
        QvDebug::logAssertionFormat(u"Can't allocate threads", QvDebug::locationText(QV_LOCATION).getText());
        return false;
    }
    if (_workers[slot]->start().failed()) {
        QvDebug::logAssertionFormat(u"Can't start thread", QvDebug::locationText(QV_LOCATION).getText());
        return false;
    }
    return true;
}

bool QvDynamicThreadPool::isWorkerThread()
{
    const uint32 current = platform::thread::currentThreadId();
    QvCriticalSectionLock lock(_lock);
    return std::any_of(_workers.begin(), _workers.end(), [current](const auto& worker) {
        return worker && worker->getThreadId() == current;
    });
}

QvResult QvDynamicThreadPool::addTask(std::shared_ptr<QvTask> task)
{
    if (!task) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    QvCriticalSectionLock lock(_lock);
    if (_stopping) return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    _tasks.push_back(std::move(task));
    if (static_cast<size_t>(std::max(_idleWorkers, 0)) < _tasks.size()) _addWorker();
    // One task needs one worker: a broadcast would wait until every idle worker
    // had woken, on the caller's thread. A worker counts itself idle and waits
    // under _lock, so this wake-up cannot fall between its look at the queue
    // and its wait.
    _condition.signal();
    return QvResult(QvError::eNoError);
}

void QvDynamicThreadPool::_addWorker()
{
    // The initial workers come first, one per task that finds none idle.
    if (_startedInitialWorkers < _initialWorkers) {
        // Idle from its start: the task it is started for counts as taken.
        ++_idleWorkers;
        if (!_startWorker(_startedInitialWorkers++, false, true)) --_idleWorkers;
        return;
    }
    for (uint32 slot = _initialWorkers; slot < _maximumWorkers; ++slot) {
        std::unique_ptr<QvDynamicPoolWorkerThread>& worker = _workers[slot];
        if (worker && !worker->isStopRequested()) continue;
        // A temporary worker that ended on idleness leaves its slot to a new one.
        if (worker) {
            worker->joinElseTerminate2(kEndedWorkerJoinMs, true, kEndedWorkerJoinMs);
            worker.reset();
        }
        _startWorker(slot, true, false);
        return;
    }
}

QvResult QvDynamicThreadPool::stop()
{
    {
        QvCriticalSectionLock lock(_lock);
        _stopping = true;
        for (const auto& worker : _workers) {
            if (!worker) continue;
            const QvResult stopped = worker->requestStop();
            if (stopped.failed()) stopped.logError();
        }
        _condition.broadcast();
    }
    // Slots change only while not stopping, so the list is stable now.
    for (const auto& worker : _workers) {
        if (worker) worker->join(QvSync::kInfinite, false, true);
    }

    std::deque<std::shared_ptr<QvTask>> unrun;
    {
        QvCriticalSectionLock lock(_lock);
        unrun.swap(_tasks);
    }
    for (const std::shared_ptr<QvTask>& task : unrun) task->_completeCanceled();
    return QvResult(QvError::eNoError);
}

void stopAndReleasePool(std::shared_ptr<QvDynamicThreadPool> pool)
{
    if (!pool) return;
    if (!pool->isWorkerThread()) {
        pool->stop();
        return;
    }
    stopPoolInBackground(std::move(pool));
}

void stopPoolInBackground(std::shared_ptr<QvDynamicThreadPool> pool)
{
    if (!pool) return;
    std::thread([pool = std::move(pool)] { pool->stop(); }).detach();
}
