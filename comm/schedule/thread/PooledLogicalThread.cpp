/*
 * Lends this logical thread's identity to whatever thread the pool hands out. start asks the
 * lender to fill _acquired, and stop gives it back and forgets both the pool and the thread. join
 * waits on the conditional lock for the stopped state. Queries and notifications reach the
 * borrowed thread through _borrowed, which copies the pointer under the lock and calls the thread
 * outside it.
 */
#include "comm/schedule/thread/PooledLogicalThread.h"

#include "comm/thread/SingularGuard.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;

PooledLogicalThread::PooledLogicalThread(const QvString& name, std::weak_ptr<ILogicalThreadLender> pool)
    : _name(name), _lock(std::make_shared<comm::thread::QvConditionalLock>(_name.getText())), _pool(std::move(pool))
{
}

int32 PooledLogicalThread::start()
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.start();
    // A refused start returns before the pool is asked, so no second thread is borrowed.
    if (started > 2000)
        return started;
    const std::shared_ptr<ILogicalThreadLender> pool = _pool.lock();
    if (!pool)
        return 2021;
    return pool->acquire(_acquired);
}

int32 PooledLogicalThread::stop()
{
    ScopedSingularGuard guard(_lock);
    _state.stop();
    // Gives the thread back only while the pool still exists and a thread is held; clearing both
    // afterwards makes a repeated stop release nothing.
    if (const std::shared_ptr<ILogicalThreadLender> pool = _pool.lock(); pool && _acquired)
        pool->release(_acquired);
    _acquired.reset();
    _pool.reset();
    _lock->notify();
    return 2000;
}

int32 PooledLogicalThread::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    return _lock->waitUntil(timeoutMs, [this] { return _state.state() == StartableState::kStopped; });
}

bool PooledLogicalThread::isRunning()
{
    const std::shared_ptr<ILogicalThread> acquired = _borrowed();
    return acquired && acquired->isRunning();
}

bool PooledLogicalThread::isFinished()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kStopped;
}

std::shared_ptr<comm::thread::service::IThreadServices> PooledLogicalThread::services()
{
    const std::shared_ptr<ILogicalThread> acquired = _borrowed();
    return acquired ? acquired->services() : nullptr;
}

void PooledLogicalThread::notify()
{
    if (const std::shared_ptr<ILogicalThread> acquired = _borrowed())
        acquired->notify();
}

std::shared_ptr<ILogicalThread> PooledLogicalThread::_borrowed()
{
    ScopedSingularGuard guard(_lock);
    return _acquired;
}

} // namespace comm::schedule::thread
