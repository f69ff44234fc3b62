/*
 * Owns the shared scheduling loop thread and hands each scheduler a PooledSchedulerHandle. start
 * builds a wait coordinator and runs it on a loop thread from the execution provider. pool adds a
 * pooled coordinator to that waiter, and the coordinator hands its iterations to the execution
 * provider. bind gives the scheduler a loop thread of its own, driven by a new wait coordinator or
 * by a service runner. Members are copied under the lock and used only after the lock is released.
 */
#include "comm/schedule/thread/PooledSchedulingProvider.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/thread/BoundSchedulingCoordinator.h"
#include "comm/schedule/thread/PooledSchedulingCoordinator.h"
#include "comm/schedule/thread/ServiceRunner.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/SingularGuard.h"
#include "comm/thread/SuccessCode.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;

namespace {

constexpr int32 kSchedulingThreadPriority = 6;

const logging::LogTag& providerTag()
{
    return logging::staticTag(logging::StaticTag::PooledSchedulingProvider);
}

// Lets a service runner drive a coordinator: each run is the coordinator's turn.
class CoordinatorAsScheduler final : public IScheduler
{
public:
    explicit CoordinatorAsScheduler(std::shared_ptr<SchedulingCoordinator> coordinator)
        : _coordinator(std::move(coordinator))
    {
    }
    // Both calls go to the coordinator, and nextRunLocked reports 0 unless the coordinator is
    // running. setNotifiable ignores its target because the runner is woken through the handle.
    int32 run(int64 now) override { return _coordinator->run(now); }
    int64 nextRun(int64 now) override { return _coordinator->nextRunLocked(now); }
    int32 setNotifiable(std::shared_ptr<notify::INotifiable>) override { return 2000; }

private:
    std::shared_ptr<SchedulingCoordinator> _coordinator;
};

// What drives a bound scheduler's loop thread: a wait coordinator, or a service
// runner when the scheduler waits by itself.
struct BoundIteration
{
    std::shared_ptr<WaitCoordinator> waiter;
    std::shared_ptr<ServiceRunner> runner;

    std::shared_ptr<comm::thread::IRunnable> runnable() const
    {
        if (waiter)
            return waiter;
        return runner;
    }
    std::shared_ptr<notify::INotifiable> waker() const
    {
        if (waiter)
            return waiter;
        return runner;
    }

    // A waiter adopts the coordinator by adding it; a runner takes it as its target, wrapped in
    // CoordinatorAsScheduler. Either one is started only after the coordinator is in place, and
    // the first code above 2000 is returned.
    int32 adopt(const std::shared_ptr<SchedulingCoordinator>& coordinator)
    {
        if (waiter) {
            const int32 added = waiter->add(coordinator);
            return added > 2000 ? added : waiter->start();
        }
        const auto target = collect::makeSharedNoThrow<CoordinatorAsScheduler>(coordinator);
        if (!target)
            return 2004;
        const int32 set = runner->setTarget(target);
        return set > 2000 ? set : runner->start();
    }
};

} // namespace

PooledSchedulingProvider::PooledSchedulingProvider(std::shared_ptr<comm::thread::ThreadPoolProvider> execution,
                                                   std::shared_ptr<IdleConfig> idleConfig)
    : _execution(std::move(execution)),
      _idleConfig(std::move(idleConfig)),
      _lock(std::make_shared<comm::thread::Lockable<QvMutex>>(u"PooledSchedulingProvider::Lock"))
{
}

PooledSchedulingProvider::~PooledSchedulingProvider()
{
    // Stops the shared thread if the owner never did; stop returns at once when the provider is
    // already stopped.
    stop();
}

int32 PooledSchedulingProvider::start()
{
    std::shared_ptr<WaitCoordinator> waiter;
    {
        ScopedSingularGuard guard(_lock);
        const int32 started = _state.start();
        if (started > 2000)
            return started;
        if (!_execution)
            return 2021;
        // A missing configuration is filled from the preset and kept, so idleConfig() returns it
        // afterwards.
        if (!_idleConfig) {
            _idleConfig = collect::makeSharedNoThrow<IdleConfig>(IdleConfig::pooledProviderPreset());
            if (!_idleConfig)
                return 2004;
        }
        _waiter = collect::makeSharedNoThrow<WaitCoordinator>(nullptr, _idleConfig, _idleStats);
        if (!_waiter)
            return 2004;
        const int32 waiting = _waiter->start();
        if (waiting > 2000)
            return waiting;
        waiter = _waiter;
    }
    // The loop thread is created and started outside the lock. If that fails, the state stays
    // started, so a later stop still stops the waiter.
    const int32 code = _startSchedulingThread(waiter);
    if (code > 2000)
        logging::logResult(code, 3, providerTag(), u"start: failed to start the scheduling thread");
    return code;
}

int32 PooledSchedulingProvider::_startSchedulingThread(const std::shared_ptr<WaitCoordinator>& waiter)
{
    const auto context =
        collect::makeSharedNoThrow<SimpleThreadContext>(u"PooledSchedulingProvider", kSchedulingThreadPriority);
    if (!context)
        return 2004;
    std::shared_ptr<comm::thread::IJoinable> thread;
    const int32 created = _execution->createLoopThread(waiter, context, thread);
    if (created > 2000)
        return created;
    {
        ScopedSingularGuard guard(_lock);
        // Stored before the thread is started, so a stop that runs at the same time can reach the
        // thread.
        _schedulingThread = thread;
    }
    return thread->start();
}

int32 PooledSchedulingProvider::stop()
{
    std::shared_ptr<WaitCoordinator> waiter;
    std::shared_ptr<comm::thread::IJoinable> thread;
    {
        ScopedSingularGuard guard(_lock);
        // A provider that is already stopped returns 2000 at once.
        if (_state.state() == StartableState::kStopped)
            return 2000;
        _state.stop();
        waiter = _waiter;
        thread = _schedulingThread;
    }
    // Both are stopped even when the first fails, and the waiter's failure takes precedence. For
    // example, waiter 2000 and thread 2024 return 2024.
    int32 code = waiter ? waiter->stop() : 2000;
    const int32 stopped = thread ? thread->stop() : 2000;
    if (code <= 2000)
        code = stopped;
    if (code > 2000) {
        logging::logResult(code, 3, providerTag(), u"stop: failed to stop the scheduling thread cleanly");
        return code;
    }
    return 2000;
}

int32 PooledSchedulingProvider::join(int32 timeoutMs)
{
    std::shared_ptr<comm::thread::IJoinable> thread;
    {
        ScopedSingularGuard guard(_lock);
        const int32 started = _state.checkStarted();
        if (started > 2000)
            return started;
        thread = _schedulingThread;
    }
    // The join runs outside the lock, so stop can still take the lock meanwhile.
    return thread ? thread->join(timeoutMs) : 2000;
}

int32 PooledSchedulingProvider::_runningMembers(std::shared_ptr<comm::thread::ThreadPoolProvider>& execution,
                                               std::shared_ptr<WaitCoordinator>& waiter)
{
    ScopedSingularGuard guard(_lock);
    // pool and bind both need a running provider; these copies let them wire coordinators without
    // holding the lock.
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    execution = _execution;
    waiter = _waiter;
    return 2000;
}

int32 PooledSchedulingProvider::pool(std::shared_ptr<IScheduler> scheduler, std::shared_ptr<PooledSchedulerHandle>& out)
{
    if (!scheduler)
        return 2002;
    std::shared_ptr<comm::thread::ThreadPoolProvider> execution;
    std::shared_ptr<WaitCoordinator> waiter;
    const int32 running = _runningMembers(execution, waiter);
    if (running > 2000)
        return running;
    // The execution provider is the coordinator's host, so iterations are handed to it.
    const auto coordinator = collect::makeSharedNoThrow<PooledSchedulingCoordinator>(std::move(scheduler), execution);
    if (!coordinator)
        return 2004;
    const auto handle = collect::makeSharedNoThrow<PooledSchedulerHandle>(coordinator, waiter);
    // DetachRunnable gets the shared waiter and the coordinator, and becomes the coordinator's
    // stop action.
    const auto detach = collect::makeSharedNoThrow<DetachRunnable>(waiter, coordinator);
    if (!handle || !detach)
        return 2004;
    // out is set before the wiring steps, so the caller holds the handle even when a later step
    // fails.
    out = handle;
    int32 code = coordinator->attach(handle);
    if (code <= 2000)
        code = coordinator->setStopAction(detach);
    if (code <= 2000)
        code = waiter->add(coordinator);
    // The order is attach, then setStopAction, then add, and each step runs only after the one
    // before it succeeded. The last code passes through successAs2000.
    return comm::thread::successAs2000(code);
}

int32 PooledSchedulingProvider::bind(std::shared_ptr<IScheduler> scheduler,
                                     std::shared_ptr<comm::thread::IThreadContext> context,
                                     std::shared_ptr<PooledSchedulerHandle>& out,
                                     std::shared_ptr<IIdleWait> idleWait)
{
    if (!scheduler || !context)
        return 2002;
    std::shared_ptr<comm::thread::ThreadPoolProvider> execution;
    std::shared_ptr<WaitCoordinator> sharedWaiter;
    const int32 running = _runningMembers(execution, sharedWaiter);
    if (running > 2000)
        return running;

    const std::shared_ptr<SchedulerConfig> config = context->config();
    // A missing config counts as internalIdle 0, so a wait coordinator is made with a null config.
    const bool internalIdle = config && config->internalIdle != 0;
    BoundIteration iteration;
    if (internalIdle)
        iteration.runner = collect::makeSharedNoThrow<ServiceRunner>(context->stats());
    else
        iteration.waiter = collect::makeSharedNoThrow<WaitCoordinator>(nullptr, config, context->stats());
    if (!iteration.runnable())
        return 2004;
    // The idle wait is used only with a wait coordinator; a service runner ignores it.
    if (iteration.waiter && idleWait)
        iteration.waiter->setIdleWait(std::move(idleWait));

    std::shared_ptr<comm::thread::IJoinable> loopThread;
    // The loop thread is created first because the coordinator takes it as its host.
    const int32 created = execution->createLoopThread(iteration.runnable(), context, loopThread);
    if (created > 2000)
        return created;

    std::shared_ptr<SchedulingCoordinator> coordinator;
    if (internalIdle)
        coordinator = collect::makeSharedNoThrow<ImmediateSchedulingCoordinator>(std::move(scheduler), loopThread);
    else
        coordinator = collect::makeSharedNoThrow<BoundSchedulingCoordinator>(std::move(scheduler), loopThread);
    if (!coordinator) {
        // Every failure after the loop thread exists stops that thread before returning, so no
        // unused loop thread is left behind.
        loopThread->stop();
        return 2004;
    }
    const int32 adopted = iteration.adopt(coordinator);
    if (adopted > 2000) {
        loopThread->stop();
        return adopted;
    }
    const auto handle = collect::makeSharedNoThrow<PooledSchedulerHandle>(coordinator, iteration.waker());
    if (!handle) {
        loopThread->stop();
        return 2004;
    }
    coordinator->attach(handle);
    out = handle;
    handle->wake();
    return 2000;
}

} // namespace comm::schedule::thread
