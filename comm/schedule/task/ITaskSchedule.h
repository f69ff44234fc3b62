#pragma once
// A schedule of one kind of task (timed, io, queue dispatch) run by a task
// scheduler in its iterations, on the scheduler's thread.

#include <memory>

#include "comm/schedule/task/ITask.h"
#include "comm/thread/IStartable.h"

namespace comm::schedule::task {

class ScheduleIteration;
struct ScheduleResult;

class ITaskSchedule : public comm::thread::IStartable
{
public:
    virtual int32 size() const = 0;
    // Takes the task by value: a schedule that keeps it moves it into place,
    // so a caller handing over its pointer pays no extra count.
    virtual int32 add(std::shared_ptr<ITask> task) = 0;
    // Runs due work within the iteration's budget and fills result.
    virtual void run(ScheduleIteration& iteration, ScheduleResult& result) = 0;
};

} // namespace comm::schedule::task
