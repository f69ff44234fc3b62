/*
 * Forwards each lifecycle call to the coordinator, then wakes the driving thread so it looks at
 * the coordinator again at once. notify sets the pending flag before waking, and takePending
 * consumes that flag at the coordinator's next look.
 */
#include "comm/schedule/thread/PooledSchedulerHandle.h"

namespace comm::schedule::thread {

int32 PooledSchedulerHandle::start()
{
    if (!_coordinator)
        return 2021;
    const int32 started = _coordinator->start();
    wake();
    return started;
}

int32 PooledSchedulerHandle::stop()
{
    const int32 stopped = _coordinator ? _coordinator->stop() : 2000;
    wake();
    return stopped;
}

int32 PooledSchedulerHandle::join(int32 timeoutMs)
{
    wake();
    return _coordinator ? _coordinator->join(timeoutMs) : 2021;
}

void PooledSchedulerHandle::notify()
{
    _pending.store(true);
    wake();
}

void PooledSchedulerHandle::wake()
{
    if (_waker)
        _waker->notify();
}

} // namespace comm::schedule::thread
