#pragma once
// The two schedules that put a thread's queues service on its task scheduler:
// PushDispatchSchedule flushes the producers, PullDispatchSchedule pulls the
// thread's queues and delivers within the iteration budget.

#include <memory>

#include "comm/queues/QueuesService.h"
#include "comm/schedule/queues/DispatchStats.h"
#include "comm/schedule/task/ITaskSchedule.h"

namespace comm::schedule::queues {

class AbstractDispatchSchedule : public task::ITaskSchedule
{
public:
    AbstractDispatchSchedule(std::shared_ptr<comm::queues::QueuesService> service, std::shared_ptr<DispatchStats> stats)
        : _service(std::move(service)), _stats(std::move(stats))
    {
    }

    int32 start() override;
    int32 stop() override;
    // 2018: dispatch takes no tasks.
    int32 add(std::shared_ptr<task::ITask> task) override;
    // Makes the statistics when missing: 2021 without a queues service, 2004.
    int32 makeStats();
    void getStats(std::shared_ptr<DispatchStats>& out) const { out = _stats; }

protected:
    std::shared_ptr<comm::queues::QueuesService> _service;
    std::shared_ptr<DispatchStats> _stats;
};

class PushDispatchSchedule : public AbstractDispatchSchedule
{
public:
    using AbstractDispatchSchedule::AbstractDispatchSchedule;
    int32 size() const override { return 0; }
    void run(task::ScheduleIteration& iteration, task::ScheduleResult& result) override;
};

class PullDispatchSchedule : public AbstractDispatchSchedule
{
public:
    using AbstractDispatchSchedule::AbstractDispatchSchedule;
    int32 size() const override { return _service ? _service->size() : 0; }
    void run(task::ScheduleIteration& iteration, task::ScheduleResult& result) override;
};

} // namespace comm::schedule::queues
