#pragma once
// A task run side by side with others by a JParallelDirector, on the scheduler thread.

namespace sockets::jscheduler {

class IScheduler;

class IParallelTask
{
public:
    virtual ~IParallelTask() = default;
    // Begins the work; the task tells its director when it is done
    // (JParallelTaskBase::finish or endRun).
    virtual void start(IScheduler& scheduler) = 0;
    // Stops the work; the director has already taken the task off its running list.
    virtual void cancel() = 0;
};

} // namespace sockets::jscheduler
