/*
 * Builds a thread's scheduling service in three steps. makeSchedules makes the io schedule when
 * both io parts are given, then a started timed schedule and, with a queues service, started push
 * and pull dispatch schedules. makeSchedulingService puts an idle schedule where no io schedule
 * exists, starts a task scheduler and adds the schedules to it in the order
 * SchedulePlaces::inOrder gives. Any code above eNoError ends the build at once, and the schedules
 * made so far are dropped with the locals that hold them.
 */
#include "comm/app/service/SchedulingAssembly.h"

#include <utility>
#include <vector>

#include "comm/collect/NoThrowMake.h"
#include "comm/io/schedule/IoSchedule.h"
#include "comm/queues/IMessageFilter.h"
#include "comm/schedule/IdleSchedule.h"
#include "comm/schedule/queues/DispatchSchedules.h"
#include "comm/schedule/task/TaskScheduler.h"
#include "comm/schedule/task/TimedSchedule.h"

namespace comm::app::service {

namespace {

namespace task = schedule::task;
using SchedulePtr = std::shared_ptr<task::ITaskSchedule>;

// Makes a schedule and starts it: 2004, the start's failure, or 2000.
template <typename ScheduleT, typename... Args>
int32 makeStarted(std::shared_ptr<ScheduleT>& out, Args&&... args)
{
    // makeSharedNoThrow gives null instead of throwing, so a failed allocation becomes eNoMemory.
    auto schedule = collect::makeSharedNoThrow<ScheduleT>(std::forward<Args>(args)...);
    if (!schedule)
        return QvError::eNoMemory;
    const int32 started = schedule->start();
    if (started > QvError::eNoError)
        return started;
    // out is assigned only after a successful start, so on failure the caller's pointer keeps its
    // earlier value.
    out = std::move(schedule);
    return QvError::eNoError;
}

int32 makeIoSchedule(const IoParts& io, const IoScheduleStats& stats, SchedulePtr& out)
{
    // Having no io at all is not an error: out stays empty and the caller may put an idle schedule
    // in its place.
    if (!io.read && !io.write)
        return QvError::eNoError;
    // Exactly one io part is refused, because the io schedule waits on both a read and a write
    // policy.
    if (!io.read || !io.write)
        return QvError::ePreconditionFailed;
    io::schedule::IoScheduleBuilder builder;
    builder.readPolicy = io.read;
    builder.writePolicy = io.write;
    builder.readStats = stats.read;
    builder.writeStats = stats.write;
    builder.pushStats = stats.push;
    builder.pullStats = stats.pull;
    std::shared_ptr<io::schedule::IoSchedule> schedule;
    const int32 built = builder.build(schedule);
    if (built > QvError::eNoError)
        return built;
    out = std::move(schedule);
    return QvError::eNoError;
}

// The schedules in the order the task scheduler runs them, with their
// categories; empty places are left out.
struct SchedulePlaces
{
    // The io schedule (2), or an idle schedule (0) in its place.
    std::pair<int32, SchedulePtr> first;
    SchedulePtr pullDispatch;
    SchedulePtr timed;
    SchedulePtr pushDispatch;

    // Example: with io parts and a queues service the list is io (2), pull dispatch (0), timed,
    // push dispatch (0). With no io, internalIdle off and no queues service, it holds only the
    // timed schedule.
    std::vector<std::pair<int32, SchedulePtr>> inOrder() const
    {
        std::vector<std::pair<int32, SchedulePtr>> ordered;
        const std::pair<int32, SchedulePtr> places[] = {
            first, {0, pullDispatch}, {task::ITask::kTimedCategory, timed}, {0, pushDispatch}};
        for (const auto& place : places) {
            if (place.second)
                ordered.push_back(place);
        }
        return ordered;
    }
};

int32 makeSchedules(const ApplicationServicesStats& stats, const IoParts& io,
                    const std::shared_ptr<comm::queues::QueuesService>& queues, SchedulePlaces& places)
{
    const SchedulingStats& scheduling = stats.scheduling;
    // The category is set to io even when no io schedule was made. makeSchedulingService then
    // either replaces the pair with the idle schedule or leaves it empty, and inOrder skips it
    // because it checks only the pointer.
    int32 code = makeIoSchedule(io, scheduling.io, places.first.second);
    places.first.first = task::ITask::kIoCategory;
    std::shared_ptr<task::TimedSchedule> timed;
    // The timed schedule is made only when the io step succeeded or was skipped, and it exists
    // with or without a queues service.
    if (code <= QvError::eNoError) {
        const TimedScheduleStats& timedStats = scheduling.timed;
        code = makeStarted(timed, task::TimedSchedule::StatsSet{timedStats.generic, timedStats.cleanup,
                                                                timedStats.session, timedStats.recording});
        places.timed = timed;
    }
    // Without a queues service both dispatch places stay empty and the io or timed step's code is
    // returned.
    if (code > QvError::eNoError || !queues)
        return code;
    std::shared_ptr<schedule::queues::PushDispatchSchedule> push;
    std::shared_ptr<schedule::queues::PullDispatchSchedule> pull;
    code = makeStarted(push, queues, scheduling.dispatch);
    // The pull dispatch is started only after the push dispatch started; any failure code is
    // returned and the caller discards the places.
    if (code <= QvError::eNoError)
        code = makeStarted(pull, queues, scheduling.dispatch);
    places.pushDispatch = push;
    places.pullDispatch = pull;
    return code;
}

} // namespace

int32 makeSchedulingService(const ApplicationServicesConfig& config, const ApplicationServicesStats& stats,
                            const IoParts& io, const std::shared_ptr<comm::queues::QueuesService>& queues,
                            std::shared_ptr<schedule::service::SchedulingService>& out)
{
    // Both records must be complete first, since config.scheduling.scheduler and the scheduling
    // statistics are read below without null checks.
    if (!config.scheduling.isComplete() || !stats.scheduling.isComplete())
        return QvError::eVerifyFailed;
    SchedulePlaces places;
    int32 code = makeSchedules(stats, io, queues, places);
    if (code > QvError::eNoError)
        return code;
    // The idle schedule fills the first place, with category 0, only when there is no io schedule
    // and internalIdle is nonzero.
    if (!places.first.second && config.scheduling.scheduler->internalIdle != 0) {
        std::shared_ptr<schedule::IdleSchedule> idle;
        code = makeStarted(idle);
        places.first = {0, idle};
        if (code > QvError::eNoError)
            return code;
    }

    std::shared_ptr<task::TaskScheduler> scheduler;
    // The schedules are added to an already started scheduler; the first refused addition ends the
    // build with its code.
    code = makeStarted(scheduler, config.scheduling.scheduler, stats.scheduling.scheduler);
    if (code > QvError::eNoError)
        return code;
    for (const auto& [category, schedule] : places.inOrder()) {
        code = scheduler->addSchedule(category, schedule);
        if (code > QvError::eNoError)
            return code;
    }

    // The scheduling service is made over the scheduler but left unstarted.
    const auto scheduling = collect::makeSharedNoThrow<schedule::service::SchedulingService>(scheduler);
    if (!scheduling)
        return QvError::eNoMemory;
    // idleWait may be null, since IoParts sets it only when the io can end the thread's sleep.
    scheduling->setIdleWait(io.idleWait);
    if (queues) {
        // Other threads hand tasks over by "schedule" messages to this thread's queue.
        const auto scheduleMessages =
            collect::makeSharedNoThrow<comm::queues::MessageTypeFilter>(comm::queues::kScheduleMessage);
        if (!scheduleMessages)
            return QvError::eNoMemory;
        // The filter lets the queues service hand only schedule messages to the scheduling
        // service; a refusal returns before out is set.
        code = queues->addHandler(scheduling, scheduleMessages);
        if (code > QvError::eNoError)
            return code;
    }
    out = scheduling;
    return QvError::eNoError;
}

} // namespace comm::app::service
