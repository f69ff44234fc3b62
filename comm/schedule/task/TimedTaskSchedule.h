#pragma once
// The timed tasks of one action type: a min-heap by due time (then insertion
// time, then insertion order) from which due tasks move to a ready list and run
// within the iteration budget; periodic tasks go back into the heap with their
// next due time. Owned by the scheduler's thread; no lock.

#include <memory>
#include <vector>

#include "comm/logging/SimpleTag.h"
#include "comm/schedule/task/ITaskSchedule.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/task/ScheduleStats.h"

namespace comm::schedule::task {

class TimedTaskSchedule : public ITaskSchedule
{
public:
    explicit TimedTaskSchedule(std::shared_ptr<ScheduleStats> stats = nullptr);
    TimedTaskSchedule(const TimedTaskSchedule&) = delete;
    TimedTaskSchedule& operator=(const TimedTaskSchedule&) = delete;

    // Makes the statistics when missing: 2000, or 2004.
    int32 start() override;
    // Cancels every task of the heap and the ready list once and empties both; 2000.
    int32 stop() override;
    int32 size() const override;
    // 2002 empty; 2019 when the task cannot be scheduled; 2022 for a task that
    // is not timed (logged "add: failed to add %s task to schedule"); else 2000.
    int32 add(const std::shared_ptr<ITask>& task) override;
    void run(ScheduleIteration& iteration, ScheduleResult& result) override;
    // The due time of the task that runs first; 0 when empty.
    int64 earliestDue() const;

    void getStats(std::shared_ptr<ScheduleStats>& out) const { out = _stats; }

private:
    struct Entry
    {
        std::shared_ptr<ITimedTask> task;
        int64 due;
        int64 inserted;
        uint64 sequence;
    };
    // Heap order: the entry that runs later sorts first.
    static bool _runsLater(const Entry& a, const Entry& b);

    int32 _insertTask(const std::shared_ptr<ITask>& task);
    int32 _insertAt(const std::shared_ptr<ITimedTask>& task, int64 now);
    void _execute(const std::shared_ptr<ITimedTask>& task, int64 now);
    const logging::SimpleTag& _tag() const;

    std::vector<Entry> _heap;
    std::vector<Entry> _ready;
    std::shared_ptr<ScheduleStats> _stats;
    uint64 _insertions = 0;
};

} // namespace comm::schedule::task
