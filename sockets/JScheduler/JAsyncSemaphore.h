#pragma once
// A counting semaphore for code on scheduler threads, shared between schedulers
// (the configuration's connect semaphore). A lock asks for a permit: a free one is
// granted at once on the caller's thread; otherwise the lock waits, and a permit
// given back passes straight to the longest waiter, whose grant runs on its own
// scheduler thread in the next triggered phase. Grants are delivered outside the
// semaphore's lock.
//
// A permit goes back exactly once: a lock that gives up after its grant was
// signalled but before the grant ran passes that permit on (and its grant never
// runs), so the free count never grows past what was given at construction.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jscheduler {

class IScheduler;
class JAsyncSemaphoreLock;

class JAsyncSemaphore
{
public:
    explicit JAsyncSemaphore(int32 permits);
    JAsyncSemaphore(const JAsyncSemaphore&) = delete;
    JAsyncSemaphore& operator=(const JAsyncSemaphore&) = delete;

    // Called by the lock on its scheduler's thread. A free permit: taken and the
    // lock's onGranted called before acquire returns. Else the lock waits: a
    // triggered task on the scheduler will grant it.
    void acquire(IScheduler& scheduler, JAsyncSemaphoreLock& lock);
    // Called by the lock on its scheduler's thread. A waiting lock withdraws its
    // wait (nothing goes back); a lock whose grant is signalled but has not run
    // gives that permit back; a holder gives its permit back. A permit given back
    // passes to the first waiter, else becomes free.
    void release(JAsyncSemaphoreLock& lock);

    int32 getFreeCount();

private:
    // The wait of one lock; its run grants the lock on the lock's scheduler.
    class JSemaphoreTask final : public JTriggeredTaskBase
    {
    public:
        JSemaphoreTask(JAsyncSemaphore& semaphore, JAsyncSemaphoreLock& lock, IScheduler& scheduler);
        void run(IScheduler& scheduler) override;

        JAsyncSemaphoreLock* getLock() const { return _lock; }
        IScheduler& getScheduler() const { return _scheduler; }

    private:
        JAsyncSemaphore& _semaphore;
        JAsyncSemaphoreLock* _lock;
        IScheduler& _scheduler;
    };

    using TaskList = std::vector<std::shared_ptr<JSemaphoreTask>>;

    // Call with _lock held: the first waiter (signalled, to be triggered by the
    // caller outside the lock), or none when the permit became free.
    std::shared_ptr<JSemaphoreTask> _passPermitOn();
    static std::shared_ptr<JSemaphoreTask> _takeTaskOf(TaskList& tasks, const JAsyncSemaphoreLock* lock);
    void _grantSignalled(JSemaphoreTask& task);

    int32 _free;
    QvCriticalSection _lock;
    TaskList _waiting;     // guarded by _lock, arrival order
    TaskList _signalled;   // guarded by _lock: permit passed, grant not run yet
};

} // namespace sockets::jscheduler
