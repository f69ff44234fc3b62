#pragma once
// An ordered list of schedules run one after the other: each gets a fresh
// result and its own copy of the iteration, and only the first sees the
// iteration's idle wait.

#include <memory>
#include <vector>

#include "comm/schedule/task/ITaskSchedule.h"

namespace comm::schedule::task {

class ScheduleSet : public ITaskSchedule
{
public:
    int32 start() override;
    // Stops every member in order, then forgets them; 2000.
    int32 stop() override;
    int32 size() const override;
    // 2018: a set takes no tasks of its own.
    int32 add(std::shared_ptr<ITask> task) override;
    void run(ScheduleIteration& iteration, ScheduleResult& result) override;

    // 2002 for an empty schedule; appends unless already listed; 2000.
    int32 addSchedule(const std::shared_ptr<ITaskSchedule>& schedule);
    bool contains(const std::shared_ptr<ITaskSchedule>& schedule) const;
    // The members in the order they run.
    const std::vector<std::shared_ptr<ITaskSchedule>>& schedules() const { return _schedules; }

private:
    std::vector<std::shared_ptr<ITaskSchedule>> _schedules;
};

} // namespace comm::schedule::task
