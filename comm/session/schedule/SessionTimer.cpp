/*
 * Keeps a due time for each timer and hands the session scheduler a do-nothing timed task for each
 * armed timer, so a quantum runs when the timer falls due. setPeriod only arms a timer; start, or
 * attach, which starts all of them, cancels the old task and posts a new one.
 */
#include "comm/session/schedule/SessionTimer.h"

#include "comm/schedule/task/AbstractAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/time/PlatformTime.h"

namespace comm::session::schedule {

namespace {

using comm::time::TimeScale;

// Runs nothing: its task only makes the scheduler run a quantum then.
class TimerAction final : public comm::schedule::task::AbstractAction
{
public:
    TimerAction() : AbstractAction(comm::schedule::task::kSessionAction) {}
    int32 run() override { return QvError::eNoError; }
};

} // namespace

SessionTimer::SessionTimer(std::size_t count, int32 unit) : _unit(unit), _tasks(count)
{
    _entries.assign(count, Entry{0, unit});
}

void SessionTimer::setPeriod(std::size_t index, int64 period)
{
    if (index >= _entries.size()) return;
    const int64 now = comm::time::nowMicroseconds();
    const int64 span = TimeScale::toMicroseconds(period, _entries[index].unit);
    // addSaturated keeps a huge period from overflowing. In a seconds unit, a period of 5 gives
    // now + 5,000,000.
    _entries[index].due = period == 0 ? now : comm::time::addSaturated(now, span);
}

void SessionTimer::start(std::size_t index)
{
    if (index >= _entries.size()) return;
    // The previous task is cancelled even for an unarmed timer, so at most one task per timer is
    // pending.
    if (_tasks[index]) _tasks[index]->cancel();
    _tasks[index].reset();
    if (!isArmed(index) || _scheduler == nullptr) return;
    const int32 unit = _entries[index].unit;
    // Converting the due time into the unit and back makes the task's time a whole number of
    // units.
    const int64 due = TimeScale::toMicroseconds(TimeScale::fromMicroseconds(_entries[index].due, unit), unit);
    auto task = std::make_shared<comm::schedule::task::TimedTask>(std::make_shared<TimerAction>(), due);
    // A task the scheduler refuses, as after its stop, is dropped and the slot stays empty.
    if (_scheduler->schedule(task) == QvError::eNoError) _tasks[index] = std::move(task);
}

void SessionTimer::attach(ISessionScheduler* scheduler)
{
    _scheduler = scheduler;
    for (std::size_t index = 0; index < _entries.size(); ++index) start(index);
}

int64 SessionTimer::remaining(std::size_t index) const
{
    if (!isArmed(index)) return 0;
    const int64 left = _entries[index].due - comm::time::nowMicroseconds();
    // Past due gives 0, never a negative count.
    return left > 0 ? TimeScale::fromMicroseconds(left, _entries[index].unit) : 0;
}

void SessionTimer::clear(std::size_t index)
{
    if (index < _entries.size()) _entries[index].due = 0;
}

void SessionTimer::clearAll()
{
    for (std::size_t index = 0; index < _entries.size(); ++index) {
        clear(index);
        // After clear the timer is unarmed, so start here only cancels its task.
        start(index);
    }
}

} // namespace comm::session::schedule
