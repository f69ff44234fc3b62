#pragma once
// A task due at a platform time that runs an action, once or periodically.
// Due time, period and mode belong to the owning thread; state and the
// action's flag may be written by a cancel from another thread.

#include <memory>

#include "comm/schedule/task/AbstractTask.h"
#include "comm/schedule/task/ITaskAction.h"
#include "comm/schedule/task/ITimedTask.h"

namespace comm::schedule::task {

class TimedTask final : public AbstractTask<ITask::kTimedCategory, ITimedTask>
{
public:
    TimedTask(std::shared_ptr<ITaskAction> action, int64 time, int64 period = 0, int32 periodMode = kFixedDelay);

    bool isPeriodic() const override { return _period > 0; }
    bool isCancelled() const override;
    const QvChar* name() const override { return u"TimedTask"; }
    // 2021 without an action; 2019 unless running; 2000 without running a
    // cancelled action; else the action's failure code, any other answer 2000.
    int32 run() override;
    void cancel() override;

    int32 actionType() const override;
    int64 time() const override { return _time; }
    void setTime(int64 time) override { _time = time; }
    int64 period() const override { return _period; }
    int32 periodMode() const override { return _periodMode; }
    void setPeriod(int64 period, int32 mode) override;

private:
    std::shared_ptr<ITaskAction> _action;
    int64 _time;
    int64 _period;
    int32 _periodMode;
};

// A new task (state 0) over the action, due at timeMs and repeating every
// periodMs (milliseconds, stored as microseconds, a far time stopping at the
// 64-bit range's end): 2002 for an empty action,
// 2005 for a cancelled one, 2004 when none was made; else 2000. The action
// is taken by value: a pointer to a concrete action converts once, straight
// into the task, instead of through a temporary that is counted twice more.
int32 makeTimedTask(std::shared_ptr<ITaskAction> action, int64 timeMs, int64 periodMs, int32 mode,
                    std::shared_ptr<ITimedTask>& out);
int32 makeTimedTask(std::shared_ptr<ITaskAction> action, int64 timeMs, int64 periodMs,
                    std::shared_ptr<ITimedTask>& out);

} // namespace comm::schedule::task
