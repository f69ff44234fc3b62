#pragma once
// The schedule that spends a scheduler iteration's idle wait asleep, for
// schedulers that wait inside their iterations ("internalIdle").

#include "comm/schedule/task/ITaskSchedule.h"

namespace comm::schedule {

class IdleSchedule : public task::ITaskSchedule
{
public:
    int32 start() override;
    int32 stop() override;
    int32 size() const override { return 0; }
    // 2018: takes no tasks.
    int32 add(std::shared_ptr<task::ITask> task) override;
    // Sleeps the iteration's wait (rounded to milliseconds) when positive, then
    // adds the iteration's elapsed time to the result's sleep.
    void run(task::ScheduleIteration& iteration, task::ScheduleResult& result) override;
};

} // namespace comm::schedule
