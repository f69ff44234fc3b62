#pragma once
// Posting timed work: a poster hands tasks to the scheduling service of the
// thread services it was given (found on first use and kept), or without
// services to the calling thread's scheduling service.

#include <memory>

#include "comm/schedule/service/SchedulingService.h"
#include "comm/schedule/task/ITaskAction.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::schedule::task {

class TaskPoster
{
public:
    explicit TaskPoster(std::shared_ptr<comm::thread::service::IThreadServices> services = nullptr)
        : _services(std::move(services))
    {
    }

    // 2002 for an empty task; 2007 when the given services have no scheduling
    // service; else the service's answer, a success given as 2000.
    int32 post(const std::shared_ptr<ITask>& task);

private:
    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    std::shared_ptr<service::SchedulingService> _scheduler;
};

// A timed task over the action (times in milliseconds) posted through the
// poster: 2000 or the first failure.
int32 postTimedTask(TaskPoster& poster, const std::shared_ptr<ITaskAction>& action, int64 timeMs, int64 periodMs,
                    int32 mode);
// postTimedTask on the calling thread's scheduling service.
int32 scheduleAt(const std::shared_ptr<ITaskAction>& action, int64 timeMs, int64 periodMs, int32 mode);
// scheduleAt the platform time now plus delayMs.
int32 scheduleAfter(const std::shared_ptr<ITaskAction>& action, int64 delayMs, int64 periodMs, int32 mode);

} // namespace comm::schedule::task
