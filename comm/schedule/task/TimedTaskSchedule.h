#pragma once
// The timed tasks of one action type, ordered by due time, then insertion
// time, then insertion order: due tasks move to a ready list and run within the
// iteration budget; periodic tasks go back with their next due time. Owned by
// the scheduler's thread; no lock.
//
// Due times are platform time, which is wall-clock time and can step back.
// A run that finds the clock earlier than the latest time the schedule saw (at
// a run or when a task came) brings periodic tasks back to at most now plus
// their period, so that a step back delays them by no more than one period
// instead of by the step.
//
// Most tasks arrive in order (due now, or after one common delay), so a task
// that sorts after every queued in-order task is appended to a FIFO and only
// the others go into a min-heap; the next task is the earlier of the two
// fronts, which is the same order one heap would give at O(1) per task.

#include <cstddef>
#include <memory>
#include <vector>

#include "comm/logging/SimpleTag.h"
#include "comm/schedule/task/ITaskSchedule.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/task/ScheduleStats.h"
#include "comm/schedule/task/VectorQueue.h"

namespace comm::schedule::task {

class TimedTaskSchedule final : public ITaskSchedule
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
    int32 add(std::shared_ptr<ITask> task) override;
    // add for a task its caller has already found schedulable and timed (the
    // scheduler's own route through TimedSchedule): the same insertion, codes
    // and log line, without asking the task again what was just asked.
    int32 addSchedulable(std::shared_ptr<ITask> task, ITimedTask& timed);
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
    struct RunsLater
    {
        bool operator()(const Entry& a, const Entry& b) const
        {
            if (a.due != b.due) return a.due > b.due;
            if (a.inserted != b.inserted) return a.inserted > b.inserted;
            return a.sequence > b.sequence;
        }
    };

    // The earliest queued entry; null when none is queued.
    const Entry* _earliest() const;
    // Removes the earliest queued entry (there is one) and answers it.
    Entry _takeEarliest();

    // Logs the failure to add the task; answers code.
    int32 _failedToAdd(int32 code, const ITask& task) const;
    // Moves the task to scheduled and brings a due time not after now to
    // now + 1; the failure of the move, else 2000 with due set.
    int32 _markScheduled(ITimedTask& task, int64 now, int64& due);
    void _enqueue(std::shared_ptr<ITimedTask> task, int64 due, int64 now);
    void _execute(const std::shared_ptr<ITimedTask>& task, int64 now);
    // After the clock stepped back to now: no queued periodic task is due
    // later than now + its period.
    void _followClockStepBack(int64 now);
    const logging::SimpleTag& _tag() const;

    // The ready list, _ready from _readyHead on.
    std::size_t _readyCount() const { return _ready.size() - _readyHead; }
    // Before entries are appended to the ready list: drops the released
    // entries before its head once they outnumber the list, so a list that
    // never runs empty does not grow without end.
    void _compactReady();
    // Releases the walked entries before end in one pass and moves the head
    // past them.
    void _releaseWalked(std::size_t end);

    VectorQueue<Entry> _inOrder;   // sorted: every entry runs after the one before
    std::vector<Entry> _heap;     // the entries that came out of order
    // The ready list is the entries from _readyHead on; those before it were
    // walked and released. Walked entries leave by moving the head, not by
    // moving every entry behind them, and the vector is emptied when the
    // head reaches its end.
    std::vector<Entry> _ready;
    std::size_t _readyHead = 0;
    std::vector<Entry> _stoppedDuringWalk;   // the walked list a stop took; released once the walk ends
    std::shared_ptr<ScheduleStats> _stats;
    uint64 _insertions = 0;
    bool _walking = false;
    // The latest platform time seen at a run or an insertion.
    int64 _latestNow = 0;
};

} // namespace comm::schedule::task
