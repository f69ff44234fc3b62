/*
 * Runs each work item on a thread made by the factory and keeps those threads in a list under the
 * pool's conditional lock. Every creation path goes through _create, which checks that the pool
 * runs, asks the factory, wraps the thread in a weak handle and prunes finished threads. stop
 * stops every listed thread and notifies the lock. join waits for that notification, then joins a
 * copy of the list outside the lock within what remains of the timeout.
 */
#include "comm/thread/BoundThreadPool.h"

#include <algorithm>

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/QvThreadFactory.h"
#include "comm/thread/SingularGuard.h"
#include "comm/thread/ThreadLoopRunner.h"
#include "comm/time/QvCounterSource.h"

namespace comm::thread {

namespace {

// The pool's list holds the only strong reference to the thread.
class BoundThreadHandle final : public IJoinable
{
public:
    explicit BoundThreadHandle(std::weak_ptr<IThread> thread) : _thread(std::move(thread)) {}

    int32 start() override
    {
        const std::shared_ptr<IThread> thread = _thread.lock();
        // Once the pool has released the thread, start answers 2013, while stop and join answer
        // 2000 because there is nothing left to stop or wait for.
        return thread ? thread->start() : 2013;
    }
    int32 stop() override
    {
        const std::shared_ptr<IThread> thread = _thread.lock();
        return thread ? thread->stop() : 2000;
    }
    int32 join(int32 timeoutMs) override
    {
        const std::shared_ptr<IThread> thread = _thread.lock();
        return thread ? thread->join(timeoutMs) : 2000;
    }

private:
    std::weak_ptr<IThread> _thread;
};

} // namespace

// _factory may stay null here; start fills it in.
BoundThreadPool::BoundThreadPool(std::shared_ptr<IThreadFactory> factory)
    : _lock(std::make_shared<QvConditionalLock>(u"BoundThreadPool::Lock")), _factory(std::move(factory))
{
}

int32 BoundThreadPool::execute(std::shared_ptr<IRunnable> work)
{
    std::shared_ptr<IJoinable> handle;
    const int32 created = createThread(std::move(work), handle);
    // Codes above 2000 are failures, and handle is set only on 2000. The thread is started after
    // createThread has released the pool's lock.
    if (created > 2000)
        return created;
    return handle->start();
}

bool BoundThreadPool::isRunning()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kRunning;
}

bool BoundThreadPool::isStopped()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kStopped;
}

int32 BoundThreadPool::createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IJoinable>& out)
{
    ScopedSingularGuard guard(_lock);
    std::shared_ptr<IThread> thread;
    // Only createLoopThread needs the thread pointer; here it is discarded.
    return _create(std::move(work), nullptr, thread, out);
}

int32 BoundThreadPool::createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                                    std::shared_ptr<IJoinable>& out)
{
    ScopedSingularGuard guard(_lock);
    std::shared_ptr<IThread> thread;
    return _create(std::move(work), std::move(context), thread, out);
}

int32 BoundThreadPool::createLoopThread(std::shared_ptr<IRunnable> iteration,
                                        std::shared_ptr<IThreadContext> context, std::shared_ptr<IJoinable>& out)
{
    ScopedSingularGuard guard(_lock);
    const std::shared_ptr<ThreadLoopRunner> runner = collect::makeSharedNoThrow<ThreadLoopRunner>(std::move(iteration));
    if (!runner)
        return 2004;
    std::shared_ptr<IThread> thread;
    const int32 created = _create(runner, std::move(context), thread, out);
    if (created > 2000)
        return created;
    // The runner is given its thread only after the factory has made the thread from the runner.
    // If that fails, the thread is stopped, the caller's handle is cleared and the list is pruned;
    // the thread stays listed until it reports finished.
    const int32 owned = runner->setOwner(thread);
    if (owned > 2000) {
        thread->stop();
        out.reset();
        _tidy();
    }
    return owned;
}

int32 BoundThreadPool::start()
{
    ScopedSingularGuard guard(_lock);
    // A repeated start fails here with StartableState's code before the factory is touched.
    const int32 code = _state.start();
    if (code > 2000)
        return code;
    // A factory passed to the constructor is kept; otherwise one is made here, and 2004 is
    // answered when that allocation fails.
    if (!_factory) {
        _factory = collect::makeSharedNoThrow<QvThreadFactory>(u"BoundThreadPool::Pool");
        if (!_factory)
            return 2004;
    }
    return 2000;
}

int32 BoundThreadPool::stop()
{
    ScopedSingularGuard guard(_lock);
    // The state changes first, so _create refuses new threads. Then every listed thread is
    // stopped, and notify wakes join's wait.
    _state.stop();
    for (const std::shared_ptr<IThread>& thread : _threads)
        thread->stop();
    _tidy();
    _lock->notify();
    return 2000;
}

int32 BoundThreadPool::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    const time::PerformanceTimer<time::QvCounterSource> timer;
    // Spurious wake-ups are taken as the end of the wait: what remains of the
    // timeout still bounds the joins below.
    if (_state.state() != StartableState::kStopped) {
        // Waits on the conditional lock until stop notifies or the timeout passes; a failing wait
        // ends join with the wait's code.
        const int32 waited = _lock->wait(timeoutMs);
        if (waited > 2000)
            return waited;
    }
    // The copy is taken under the lock so the joins can run without it; stop and createThread are
    // not blocked while threads are joined.
    const std::vector<std::shared_ptr<IThread>> threads = _threads;
    guard.unlock();
    int32 code = 2000;
    for (const std::shared_ptr<IThread>& thread : threads) {
        int32 remaining = -1;
        // A negative timeout joins each thread without limit (-1). Otherwise the timer's count is
        // divided by 1000 and subtracted: with timeoutMs 500 and 320 spent, the next join gets
        // 180; once nothing is left, joins get 0.
        if (timeoutMs >= 0) {
            const int64 left = timeoutMs - timer.elapsedSinceStart() / 1000;
            remaining = left > 0 ? static_cast<int32>(left) : 0;
        }
        const int32 joined = thread->join(remaining);
        // Only the first failing join's code is kept; the remaining threads are still joined.
        if (joined > 2000 && code == 2000)
            code = joined;
    }
    // Relocked to prune threads that finished during the joins.
    guard.lock();
    _tidy();
    return code;
}

std::size_t BoundThreadPool::threadCount()
{
    ScopedSingularGuard guard(_lock);
    return _threads.size();
}

int32 BoundThreadPool::_create(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                               std::shared_ptr<IThread>& thread, std::shared_ptr<IJoinable>& out)
{
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    const int32 created = context ? _factory->createThread(std::move(work), std::move(context), thread)
                                  : _factory->createThread(std::move(work), thread);
    if (created > 2000)
        return created;
    // The handle holds only a weak reference. If it cannot be made, the new thread is never listed
    // and the call answers 2004.
    const std::shared_ptr<IJoinable> handle = collect::makeSharedNoThrow<BoundThreadHandle>(thread);
    if (!handle)
        return 2004;
    _threads.push_back(thread);
    out = handle;
    // Every creation also prunes finished threads, so the list does not grow with completed work.
    _tidy();
    return 2000;
}

void BoundThreadPool::_tidy()
{
    std::vector<std::shared_ptr<IThread>> kept;
    for (const std::shared_ptr<IThread>& thread : _threads) {
        // Finished threads are stopped before they are dropped; unfinished ones are kept in their
        // order.
        if (thread->isFinished())
            thread->stop();
        else
            kept.push_back(thread);
    }
    _threads.swap(kept);
}

} // namespace comm::thread
