/*
 * Adapts a runtime dynamic pool to the executor interface. execute wraps each item in a method
 * task that calls back into _runIfRunning. start and stop change the state record under the
 * conditional lock and mirror it into an atomic. join blocks on the lock's condition until stop
 * notifies it. When a task finally runs it checks the atomic copy, so items queued before stop are
 * skipped.
 */
#include "comm/thread/QvPoolWrapper.h"

#include "comm/logging/Log.h"
#include "comm/thread/QvMethodTask.h"
#include "comm/thread/SingleIteration.h"
#include "comm/thread/SingularGuard.h"

namespace comm::thread {

QvPoolWrapper::QvPoolWrapper(std::shared_ptr<QvDynamicThreadPool> pool, bool owned)
    : _lock(std::make_shared<QvConditionalLock>(u"QvPoolWrapper::Lock")), _pool(std::move(pool)), _owned(owned)
{
}

int32 QvPoolWrapper::execute(std::shared_ptr<IRunnable> work)
{
    if (!work)
        return 2002;
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    // The counter rises as soon as the state check passes, even if building or adding the task
    // then fails.
    ++_tasks;
    std::shared_ptr<QvTask> task;
    try {
        // The task holds the wrapper only through weak_from_this, so a wrapper that is gone when
        // the task runs makes the task do nothing.
        task = std::make_shared<QvMethodTask<QvPoolWrapper, std::shared_ptr<IRunnable>>>(
            weak_from_this(), &QvPoolWrapper::_runIfRunning, std::move(work));
    } catch (const std::bad_alloc&) {
        return 2004;
    }
    // Released before addTask so that the runtime pool call never runs under the wrapper's lock.
    guard.unlock();
    const QvResult added = _pool->addTask(std::move(task));
    if (added.failed()) {
        logging::logResult(added.getCode(), 3, u"QvPoolWrapper::execute: failed to start a new task");
        return added.getCode();
    }
    return 2000;
}

bool QvPoolWrapper::isRunning()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kRunning;
}

bool QvPoolWrapper::isStopped()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kStopped;
}

int32 QvPoolWrapper::createIteration(std::shared_ptr<IRunnable>, std::shared_ptr<IJoinable>&)
{
    return 2018;
}

int32 QvPoolWrapper::start()
{
    ScopedSingularGuard guard(_lock);
    if (!_pool)
        return 2021;
    const int32 code = _state.start();
    _published.store(_state.state());
    return code;
}

int32 QvPoolWrapper::stop()
{
    ScopedSingularGuard guard(_lock);
    _state.stop();
    _published.store(_state.state());
    // Wakes a join waiting in waitUntil for the stopped state.
    _lock->notify();
    return 2000;
}

int32 QvPoolWrapper::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    // The wait releases the mutex while blocked, which is what lets stop take the lock and notify.
    const int32 waited = _lock->waitUntil(timeoutMs, [this] { return _state.state() == StartableState::kStopped; });
    if (waited > 2000)
        return waited;
    if (!_owned)
        return 2000;
    guard.unlock();
    // The pool is stopped outside the lock, so the wrapper's lock is not held while the runtime
    // pool shuts down.
    const QvResult stopped = _pool->stop();
    return stopped.succeeded() ? 2000 : stopped.getCode();
}

void QvPoolWrapper::_runIfRunning(std::shared_ptr<IRunnable> work)
{
    // Reads the atomic mirror instead of taking the lock, since this runs on a pool thread.
    if (_published.load() == StartableState::kRunning) {
        work->run();
    } else if (const auto single = std::dynamic_pointer_cast<SingleIteration>(work)) {
        // Whoever waits for the iteration learns that it will never run.
        single->skip();
    }
}

} // namespace comm::thread
