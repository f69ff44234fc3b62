/*
 * Wraps a runtime dynamic thread pool behind a conditional lock and a StartableState. The wrapper
 * is built in the constructor, but it becomes _active only once start has started it. execute and
 * createIteration need the running state and hand work to _active. Every method holds the lock
 * through a scoped guard. stop sets the stopped state and notifies the lock, which lets join go on
 * to join the wrapper.
 */
#include "comm/thread/UnboundThreadPool.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/ExecutableIteration.h"
#include "comm/thread/SingularGuard.h"

namespace comm::thread {

UnboundThreadPool::UnboundThreadPool(const QvChar* name)
    : _lock(std::make_shared<QvConditionalLock>(u"ConditionLock"))
{
    const auto pool = collect::makeSharedNoThrow<QvDynamicThreadPool>(name, kInitialThreads, kMaximumThreads,
                                                                      kIdleSeconds);
    // When the pool cannot be made, _wrapper stays empty and start answers 2021.
    if (pool)
        _wrapper = collect::makeSharedNoThrow<QvPoolWrapper>(pool, true);
}

int32 UnboundThreadPool::execute(std::shared_ptr<IRunnable> work)
{
    if (!work)
        return 2002;
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    const std::shared_ptr<QvPoolWrapper> active = _active;
    // The wrapper is copied under the lock, and the lock is released before the work is handed
    // over. The pool's execute therefore runs without the lock held.
    guard.unlock();
    return active->execute(std::move(work));
}

bool UnboundThreadPool::isRunning()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kRunning;
}

bool UnboundThreadPool::isStopped()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kStopped;
}

int32 UnboundThreadPool::createIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IJoinable>& out)
{
    if (!iteration)
        return 2002;
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    out = collect::makeSharedNoThrow<ExecutableIteration>(_active, std::move(iteration));
    return out ? 2000 : 2004;
}

int32 UnboundThreadPool::start()
{
    ScopedSingularGuard guard(_lock);
    if (!_wrapper)
        return 2021;
    const int32 started = _state.start();
    if (started > 2000)
        return started;
    const int32 wrapped = _wrapper->start();
    if (wrapped <= 2000)
        _active = _wrapper;
    return wrapped;
}

int32 UnboundThreadPool::stop()
{
    ScopedSingularGuard guard(_lock);
    _state.stop();
    if (_wrapper) {
        const int32 stopped = _wrapper->stop();
        if (stopped > 2000)
            return stopped;
    }
    _lock->notify();
    return 2000;
}

int32 UnboundThreadPool::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    // Blocks until stop has set the stopped state, or until the timeout ends, in which case the
    // wait's failure is returned.
    const int32 waited = _lock->waitUntil(timeoutMs, [this] { return _state.state() == StartableState::kStopped; });
    if (waited > 2000)
        return waited;
    const std::shared_ptr<QvPoolWrapper> wrapper = _wrapper;
    guard.unlock();
    return wrapper ? wrapper->join(timeoutMs) : 2000;
}

} // namespace comm::thread
