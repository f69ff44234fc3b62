/*
 * Gives a named logical thread a scheduler thread from a PooledSchedulingProvider when it starts.
 * A bound thread wraps its context in a LogicalSchedulerBinding and the task scheduler in a
 * LockingScheduler on the services' lock. A pooled thread wraps the task scheduler in a
 * LogicalScheduler. start stages that scheduler, aims the task scheduler and queues at a waker,
 * and then starts the handle, all under the thread's lock; stop, join and notify call the handle
 * without holding it. bind must come before start.
 */
#include "comm/schedule/thread/LogicalThread.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/schedule/thread/LockingScheduler.h"
#include "comm/schedule/thread/LogicalScheduler.h"
#include "comm/schedule/thread/LogicalSchedulerBinding.h"
#include "comm/schedule/thread/SchedulingProviderFactory.h"
#include "comm/thread/SingularGuard.h"
#include "comm/thread/service/ThreadServices.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;
namespace thread_service = comm::thread::service;
using comm::schedule::service::SchedulingService;

namespace {

// formatLimited keeps the tag within this limit however long the name is.
constexpr int32 kTagLimit = 256;

QvString logicalThreadTag(const QvString& name)
{
    QvString text;
    text.formatLimited(kTagLimit, u"LogicalThread[%s]::", name.getText());
    return text;
}

// Wakes the scheduler thread, as long as it exists, when the services' task
// scheduler or queues get work.
class SchedulerThreadWaker final : public notify::INotifiable
{
public:
    // Held weakly so that registering the waker with the task scheduler and queues does not keep
    // the handle alive; once the handle is gone, notify does nothing.
    explicit SchedulerThreadWaker(std::weak_ptr<PooledSchedulerHandle> handle) : _handle(std::move(handle)) {}
    void notify() override
    {
        if (const std::shared_ptr<PooledSchedulerHandle> handle = _handle.lock())
            handle->notify();
    }

private:
    std::weak_ptr<PooledSchedulerHandle> _handle;
};

} // namespace

LogicalThread::LogicalThread(const QvString& name, std::shared_ptr<thread_service::IThreadServices> services,
                             std::shared_ptr<PooledSchedulingProvider> provider)
    : _name(name),
      _services(std::move(services)),
      _provider(std::move(provider)),
      _lock(std::make_shared<comm::thread::Lockable<QvMutex>>(_name.getText())),
      _tag(logicalThreadTag(_name))
{
}

LogicalThread::~LogicalThread()
{
    std::shared_ptr<PooledSchedulerHandle> schedulerThread;
    {
        // The handle is taken out under the lock and is stopped and joined only after the lock is
        // released.
        ScopedSingularGuard guard(_lock);
        schedulerThread = std::move(_schedulerThread);
        _schedulerThread.reset();
    }
    if (schedulerThread) {
        schedulerThread->stop();
        // Dropped inside its own iteration, the join answers at once: the
        // iteration keeps its coordinator and scheduler until it ends.
        schedulerThread->join(-1);
    }
}

int32 LogicalThread::start()
{
    ScopedSingularGuard guard(_lock);
    // Fails when the thread was started before, so a second start returns before anything is
    // staged.
    const int32 started = _state.start();
    if (started > 2000)
        return started;
    logging::log(1, _tag, u"start: starting %s thread", _context ? u"bound" : u"pooled");

    std::shared_ptr<PooledSchedulerHandle> schedulerThread;
    // Each step runs only if the one before it succeeded; the waker needs the handle that staging
    // made.
    int32 code = _stageScheduler(schedulerThread);
    if (code <= 2000)
        code = _wireServices(schedulerThread);
    if (code <= 2000)
        code = schedulerThread->start();
    // A staged handle is stopped and the state goes back to stopped, so no handle is kept and
    // isRunning reports false.
    if (code > 2000) {
        if (schedulerThread)
            schedulerThread->stop();
        _state.stop();
        logging::logResult(code, 3, _tag, u"start: failed to start the thread");
        return code;
    }
    // Stored only after full success; from then on bind refuses a context.
    _schedulerThread = std::move(schedulerThread);
    return 2000;
}

int32 LogicalThread::_stageScheduler(std::shared_ptr<PooledSchedulerHandle>& out)
{
    if (!_services)
        return 2021;
    // A provider given at construction wins; otherwise the factory's current one is read on each
    // start.
    std::shared_ptr<PooledSchedulingProvider> provider = _provider;
    if (!provider) {
        const int32 current = SchedulingProviderFactory::currentProvider(provider);
        if (current > 2000)
            return current;
    }
    std::shared_ptr<SchedulingService> taskScheduler;
    // Whatever getService answered, a missing task scheduler is reported as 2007.
    if (thread_service::getService(thread_service::kSchedulingService, _services, taskScheduler) > 2000)
        return 2007;

    // Stays the result when an allocation comes back empty.
    int32 code = 2004;
    if (_context) {
        // Bound: the binding installs the services on the new OS thread, the LockingScheduler
        // holds the services' lock around each scheduler call, and the provider also gets the task
        // scheduler's idle wait.
        const auto binding = collect::makeSharedNoThrow<LogicalSchedulerBinding>(_context, _services);
        const auto locking = collect::makeSharedNoThrow<LockingScheduler>(taskScheduler, _services->lockable());
        if (binding && locking)
            code = provider->bind(locking, binding, out, taskScheduler->idleWait());
    } else {
        // Pooled: the LogicalScheduler enters the services on whichever pool thread runs it.
        const auto logical = collect::makeSharedNoThrow<LogicalScheduler>(taskScheduler, _services, _name);
        if (logical)
            code = provider->pool(logical, out);
    }
    if (code > 2000) {
        logging::logResult(code, 3, _tag, u"_stageScheduler: failed to %s the thread's scheduler",
                           _context ? u"bind" : u"pool");
    }
    return code;
}

int32 LogicalThread::_wireServices(const std::shared_ptr<PooledSchedulerHandle>& handle)
{
    if (!_services)
        return 2021;
    std::shared_ptr<SchedulingService> taskScheduler;
    std::shared_ptr<comm::queues::QueuesService> queues;
    if (thread_service::getService(thread_service::kSchedulingService, _services, taskScheduler) > 2000 ||
        thread_service::getService(thread_service::kQueuesService, _services, queues) > 2000)
        return 2007;
    const auto waker = collect::makeSharedNoThrow<SchedulerThreadWaker>(handle);
    if (!waker)
        return 2004;
    // Either may have a notifiable already (the coordinator gives the task
    // scheduler one when it attaches); any of them wakes the same thread.
    taskScheduler->setNotifiable(waker);
    queues->associate(waker);
    return 2000;
}

int32 LogicalThread::stop()
{
    std::shared_ptr<PooledSchedulerHandle> schedulerThread;
    {
        ScopedSingularGuard guard(_lock);
        // A repeated stop answers 2000 without logging again.
        if (_state.state() == StartableState::kStopped)
            return 2000;
        _state.stop();
        logging::log(1, _tag, u"stop: signaling thread to stop");
        // Copied so the handle's stop runs after the lock is released.
        schedulerThread = _schedulerThread;
    }
    return schedulerThread ? schedulerThread->stop() : 2000;
}

int32 LogicalThread::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    int32 code = 2000;
    if (const std::shared_ptr<PooledSchedulerHandle> schedulerThread = _schedulerThread) {
        // The lock is dropped during a possibly long join so that stop and notify can still run,
        // and the state is read again after it is retaken.
        guard.unlock();
        code = schedulerThread->join(timeoutMs);
        guard.lock();
    }
    if (code > 2000)
        return code;
    // Only the first successful join after a stop logs and drops the services; services() answers
    // empty from then on, and the thread counts as finished.
    if (_state.state() == StartableState::kStopped && !_joinLogged) {
        logging::log(1, _tag, u"join: successfully stopped thread");
        _joinLogged = true;
        _services.reset();
    }
    return 2000;
}

bool LogicalThread::isRunning()
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kRunning && !_isFinished();
}

bool LogicalThread::isFinished()
{
    ScopedSingularGuard guard(_lock);
    return _isFinished();
}

bool LogicalThread::_isFinished() const
{
    // A thread is finished once it has been stopped and joined; a bound thread also counts as
    // finished when its context has begun and is no longer running, even without a stop.
    if (_state.state() == StartableState::kStopped && _joinLogged)
        return true;
    return _context && _context->begun() && !_context->running();
}

std::shared_ptr<thread_service::IThreadServices> LogicalThread::services()
{
    ScopedSingularGuard guard(_lock);
    return _services;
}

std::shared_ptr<comm::thread::IThreadContext> LogicalThread::boundContext()
{
    ScopedSingularGuard guard(_lock);
    return _context;
}

int32 LogicalThread::bind(std::shared_ptr<comm::thread::IThreadContext> context)
{
    if (!context)
        return 2002;
    // The context is set under the lock, so it cannot change while start reads it to choose
    // between bound and pooled.
    ScopedSingularGuard guard(_lock);
    if (_context)
        return 2009;
    if (_schedulerThread)
        return 2019;
    _context = std::move(context);
    return 2000;
}

void LogicalThread::notify()
{
    std::shared_ptr<PooledSchedulerHandle> schedulerThread;
    {
        ScopedSingularGuard guard(_lock);
        // Before a successful start there is no handle, and nothing is woken.
        schedulerThread = _schedulerThread;
    }
    if (schedulerThread)
        schedulerThread->notify();
}

} // namespace comm::schedule::thread
