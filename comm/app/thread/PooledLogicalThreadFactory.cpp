/*
 * Builds one pool thread. It makes fresh configuration and statistics records named after the
 * thread, application services over them, and a logical thread over those services. It then binds
 * the thread to a SchedulerBinding that stops the thread's scheduling service through its
 * callback. With a collection, a timed task on the new services copies the scheduler statistics
 * into it every kReportPeriodMs. Each step returns its failure code at once, and out is set only
 * at the end.
 */
#include "comm/app/thread/PooledLogicalThreadFactory.h"

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/collect/NoThrowMake.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/schedule/task/UpdatableStatsReporter.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/service/ThreadServices.h"

namespace comm::app::thread {

namespace {

// The configuration trees of pool threads belong to the pool.
constexpr uint16 kPoolThreadOwnerKey = 1;

using app::service::ApplicationServicesConfig;
using app::service::ApplicationServicesFactory;
using app::service::ApplicationServicesStats;

int32 postReporter(const std::shared_ptr<comm::thread::service::IThreadServices>& services,
                   const std::shared_ptr<schedule::SchedulerStats>& schedulerStats,
                   const std::shared_ptr<ThreadingStatsCollection>& collection)
{
    using Reporter = schedule::task::UpdatableStatsReporter<AggregateThreadingStats>;
    std::shared_ptr<Reporter> reporter;
    // The update copies the scheduler statistics record the lambda holds by shared pointer; with a
    // null record, out.scheduler is left as it was.
    const int32 made = Reporter::create(
        [schedulerStats](AggregateThreadingStats& out) {
            if (schedulerStats)
                out.scheduler = *schedulerStats;
        },
        collection, reporter);
    if (made > 2000)
        return made;
    schedule::task::TaskPoster poster(services);
    // The task goes through the new thread's services with no first delay and kReportPeriodMs
    // (1000 ms) between runs, using the fixed-delay mode.
    return schedule::task::postTimedTask(poster, reporter, 0, PooledLogicalThreadFactory::kReportPeriodMs,
                                         schedule::task::ITimedTask::kFixedDelay);
}

// A pool thread's scheduler stops with the thread, on the thread and under its
// services' lock: its timed tasks are cancelled, and the statistics reporter's
// cancel copies the last values and retires its entry.
void stopScheduling(const std::weak_ptr<comm::thread::service::IThreadServices>& weakServices)
{
    // The services are held weakly by the binding's callback. scheduling->stop runs only when the
    // scope is bound and the scheduling service is found in those services.
    const std::shared_ptr<comm::thread::service::IThreadServices> services = weakServices.lock();
    const schedule::thread::ServicesScope scope(services);
    std::shared_ptr<schedule::service::SchedulingService> scheduling;
    if (scope.bound() &&
        comm::thread::service::getService(comm::thread::service::kSchedulingService, services, scheduling) <= 2000)
        scheduling->stop();
}

} // namespace

int32 PooledLogicalThreadFactory::createThread(const QvString& name,
                                               std::shared_ptr<schedule::thread::ILogicalThread>& out)
{
    const auto config = collect::makeSharedNoThrow<ApplicationServicesConfig>();
    const auto stats = collect::makeSharedNoThrow<ApplicationServicesStats>();
    if (!config || !stats)
        return 2004;
    // The pool's owner key is set before the records are built from the thread name.
    config->ownerKey = kPoolThreadOwnerKey;
    int32 code = ApplicationServicesFactory::buildConfig(*config, name).getCode();
    if (code <= 2000)
        code = ApplicationServicesFactory::buildStats(*stats, name).getCode();
    if (code > 2000)
        return code;
    const std::shared_ptr<schedule::SchedulerConfig> schedulerConfig = config->scheduling.scheduler;
    const std::shared_ptr<schedule::SchedulerStats> schedulerStats = stats->scheduling.scheduler;
    // These flags are set after building, so they override whatever buildConfig stored in the
    // shared scheduler record.
    schedulerConfig->boundThread = 1;
    schedulerConfig->boundIo = 1;

    std::shared_ptr<app::service::ApplicationServices> services;
    code = ApplicationServicesFactory::createServices(config, stats, services);
    if (code > 2000)
        return code;
    std::shared_ptr<schedule::thread::ILogicalThread> thread;
    // The base form with services makes the logical thread; services converts to the
    // IThreadServices pointer it takes.
    code = LogicalThreadFactory::createThread(name, services, thread);
    if (code > 2000)
        return code;

    const std::weak_ptr<comm::thread::service::IThreadServices> weakServices = services;
    // The binding carries the thread name, kPoolThreadPriority (6), the scheduler records and the
    // stop callback.
    const auto binding = collect::makeSharedNoThrow<schedule::thread::SchedulerBinding>(
        name, kPoolThreadPriority, schedulerConfig, schedulerStats, [weakServices] { stopScheduling(weakServices); });
    if (!binding)
        return 2004;
    code = thread->bind(binding);
    if (code > 2000)
        return code;
    if (_collection) {
        // The reporter is posted only after a successful bind; if posting fails, the bound thread
        // is dropped and the code returned.
        code = postReporter(services, schedulerStats, _collection);
        if (code > 2000)
            return code;
    }
    out = thread;
    return 2000;
}

} // namespace comm::app::thread
