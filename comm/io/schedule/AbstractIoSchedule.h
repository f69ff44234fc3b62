#pragma once
// The base of the io stage schedules: tasks that are handled as soon as they
// arrive go to the pending queue and run at the start of the next run; work
// that is selected (ready devices, queued pushes, session pulls) goes to the
// run queue and runs within the iteration budget. Owned by the scheduler's
// thread; no lock.

#include <memory>

#include "comm/io/schedule/IDevicePolicy.h"
#include "comm/logging/SimpleTag.h"
#include "comm/schedule/task/ITaskSchedule.h"
#include "comm/schedule/task/ScheduleStats.h"

namespace comm::io::schedule {

class AbstractIoSchedule : public comm::schedule::task::ITaskSchedule
{
public:
    using ScheduleIteration = comm::schedule::task::ScheduleIteration;
    using ScheduleResult = comm::schedule::task::ScheduleResult;

    explicit AbstractIoSchedule(std::shared_ptr<comm::schedule::task::ScheduleStats> stats) : _stats(std::move(stats)) {}
    AbstractIoSchedule(const AbstractIoSchedule&) = delete;
    AbstractIoSchedule& operator=(const AbstractIoSchedule&) = delete;

    int32 start() override;
    // 2002 empty; 2019 when the task cannot be scheduled; the stage's refusal
    // (logged "add: failed to add %s task to schedule"); else 2000.
    int32 add(std::shared_ptr<comm::schedule::task::ITask> task) override;
    void run(ScheduleIteration& iteration, ScheduleResult& result) override;

protected:
    // Accepts the task for this stage (2022 when it is not one) and files it.
    virtual int32 _insertTask(const std::shared_ptr<IIoTask>& task) = 0;
    // Files a task that ran and repeats; marks it scheduled.
    virtual void _scheduleTask(const std::shared_ptr<IIoTask>& task);
    virtual void _removeTask(const std::shared_ptr<IIoTask>& task);
    virtual void _selectTasks(ScheduleIteration& iteration, ScheduleResult& result) = 0;
    virtual void _executeTask(const std::shared_ptr<IIoTask>& task, int64 now);
    virtual const logging::SimpleTag& _tag() const = 0;

    // Marks an accepted task scheduled and counts it.
    int32 _markAdded(const std::shared_ptr<IIoTask>& task);
    void _runPending(ScheduleIteration& iteration, ScheduleResult& result);
    void _runReady(ScheduleIteration& iteration, ScheduleResult& result);
    void _clearQueues();

    IoTaskQueue _pending;
    IoTaskQueue _runQueue;
    bool _added = false;
    std::shared_ptr<comm::schedule::task::ScheduleStats> _stats;
};

} // namespace comm::io::schedule
