#pragma once
// One iteration of a task scheduler: a time budget (microseconds, 0 or less is
// unbounded) measured by a stopwatch, the time the run was started for and the
// idle wait the iteration may spend. A copy starts its own stopwatch, so each
// schedule measures the budget from when it was handed its copy.
//
// The budget is checked after every task: while the processor's time stamp
// shows that the budget has surely not passed (TimeStampDeadline), the check
// answers without reading the clock; otherwise, and whenever the stopwatch
// does not read the monotonic clock itself (a test's counter), it reads it.

#include "comm/time/QvCounterSource.h"
#include "comm/time/TimeStampDeadline.h"

namespace comm::schedule::task {

template <typename TimerT>
class BoundIteration
{
public:
    explicit BoundIteration(int64 budget) : _budget(budget), _timer(budget > 0) { _armDeadline(); }
    virtual ~BoundIteration() = default;

    // Microseconds since the stopwatch started; 0 when not started.
    int64 elapsed() const { return _timer.elapsedSinceStart(); }
    // Budget minus elapsed; 0 once used up.
    int64 remaining() const
    {
        const int64 left = _budget - elapsed();
        return left > 0 ? left : 0;
    }
    int64 budget() const { return _budget; }
    bool hasBudgetLeft() const { return _budget <= 0 || _deadline.surelyBefore() || remaining() != 0; }
    void stop()
    {
        _timer.stop();
        _deadline.disarm();
    }
    void restart()
    {
        _timer.restart();
        _armDeadline();
    }
    void assign(const BoundIteration& other)
    {
        _budget = other._budget;
        if (_budget <= 0) stop(); else restart();
    }

protected:
    BoundIteration(const BoundIteration& other) : _budget(other._budget), _timer(other._budget > 0)
    {
        _armDeadline();
    }
    BoundIteration& operator=(const BoundIteration&) = delete;

private:
    void _armDeadline()
    {
        if (_budget > 0 && _timer.readsMonotonicClock()) {
            _deadline.arm(_budget);
        } else {
            _deadline.disarm();
        }
    }

    int64 _budget;
    TimerT _timer;
    time::TimeStampDeadline _deadline;
};

class ScheduleIteration : public BoundIteration<time::PerformanceTimer<time::QvCounterSource>>
{
public:
    ScheduleIteration(int64 now, int64 budget, int64 wait) : BoundIteration(budget), _now(now), _wait(wait) {}
    ScheduleIteration(const ScheduleIteration& other) = default;

    void assign(const ScheduleIteration& other)
    {
        BoundIteration::assign(other);
        _now = other._now;
        _wait = other._wait;
    }

    int64 now() const { return _now; }
    int64 wait() const { return _wait; }
    void setWait(int64 wait) { _wait = wait; }

private:
    int64 _now;
    int64 _wait;
};

} // namespace comm::schedule::task
