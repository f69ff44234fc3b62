/*
 * Each driver call is forwarded to the task scheduler and guarded against a missing scheduler.
 * Failed runs and adds are logged, and incoming schedule messages become schedule calls. The
 * notifiable is set once and handed to the scheduler before it is stored. Notify forwards to
 * whatever notifiable is stored. The free functions find the service on the given or the calling
 * thread's services and schedule through it.
 */
#include "comm/schedule/service/SchedulingService.h"

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/service/ScheduleMessage.h"
#include "comm/thread/service/ThreadServices.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::service {

namespace {

const logging::LogTag& schedulingTag()
{
    return logging::staticTag(logging::StaticTag::SchedulingService);
}

} // namespace

int32 SchedulingService::start()
{
    return _scheduler ? QvError::eNoError : QvError::ePreconditionFailed;
}

int32 SchedulingService::stop()
{
    // Answers eNoError whether or not there is a scheduler.
    if (_scheduler) _scheduler->stop();
    return QvError::eNoError;
}

QvString SchedulingService::getThreadName() const
{
    std::shared_ptr<SchedulerStats> stats;
    if (_scheduler) _scheduler->getStats(stats);
    // Empty when there is no scheduler or it gives no statistics.
    return stats ? stats->thread : QvString();
}

int32 SchedulingService::schedule(const std::shared_ptr<task::ITask>& task)
{
    if (!_scheduler) return QvError::ePreconditionFailed;
    const int32 code = _scheduler->add(task);
    if (qvFailed(code)) logging::logResult(code, 3, schedulingTag(), u"schedule: failed to schedule a task");
    return code;
}

int32 SchedulingService::run(int64 now)
{
    if (!_scheduler) return QvError::ePreconditionFailed;
    const int32 code = _scheduler->run(now);
    if (qvFailed(code)) {
        // The platform time of the failed run is logged with the code.
        logging::logResult(code, 3, schedulingTag(), u"run: scheduler returned an error when run at %I64d", now);
    }
    return code;
}

int64 SchedulingService::nextRun(int64 now)
{
    return _scheduler ? _scheduler->nextRun(now) : 0;
}

int32 SchedulingService::setNotifiable(std::shared_ptr<notify::INotifiable> notifiable)
{
    if (!notifiable) return QvError::eNullPointer;
    // A second notifiable is refused, even one equal to the first.
    if (_notifiable) return QvError::eExists;
    if (_scheduler) {
        // The scheduler sees the notifiable before it is stored, so a refusal leaves none stored
        // and a later call may try again.
        const int32 code = _scheduler->setNotifiable(notifiable);
        if (qvFailed(code)) return code;
    }
    _notifiable = std::move(notifiable);
    return QvError::eNoError;
}

void SchedulingService::notify()
{
    if (_notifiable) _notifiable->notify();
}

void SchedulingService::handleMessage(const std::shared_ptr<queues::IQueueMessage>& message)
{
    if (!message) return;
    // Both the type code and the dynamic type must match; a message claiming the schedule type but
    // of another class is dropped too.
    const auto scheduleMessage = std::dynamic_pointer_cast<ScheduleMessage>(message);
    if (message->type() != queues::kScheduleMessage || !scheduleMessage) {
        logging::log(3, schedulingTag(), u"handleMessage: received an invalid %s message",
                     queues::messageTypeName(message->type()));
        return;
    }
    schedule(scheduleMessage->task());
}

int32 getScheduler(const std::shared_ptr<comm::thread::service::IThreadServices>& services,
                   std::shared_ptr<SchedulingService>& out)
{
    return comm::thread::service::getService(comm::thread::service::kSchedulingService, services, out);
}

int32 scheduleTask(const std::shared_ptr<task::ITask>& task)
{
    std::shared_ptr<SchedulingService> service;
    // An empty services pointer selects the calling thread's services.
    const int32 found = getScheduler(nullptr, service);
    if (qvFailed(found)) return found;
    const int32 code = service->schedule(task);
    // Any success code of schedule is answered as eNoError.
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace comm::schedule::service
