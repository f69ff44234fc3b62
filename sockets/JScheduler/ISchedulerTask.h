#pragma once
// The unit of work of the scheduler loop. Tasks are held by std::shared_ptr and
// compared by identity; run is called on the loop's thread with the scheduler
// that runs the task. A task's failures are its own business: run answers nothing.

namespace sockets::jscheduler {

class IScheduler;

class ISchedulerTask
{
public:
    virtual ~ISchedulerTask() = default;
    virtual void run(IScheduler& scheduler) = 0;
};

} // namespace sockets::jscheduler
