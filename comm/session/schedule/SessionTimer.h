#pragma once
// A small set of alarms of a session. Each timer has a due time (platform
// microseconds, 0 = not armed) and a unit (seconds, milliseconds or
// microseconds); starting an armed timer hands the session scheduler a
// one-shot timed task at its due time (rounded to the unit), whose only effect
// is that a quantum runs then. The holder asks hasFired in its quanta.
// Used on the session's thread.

#include <memory>
#include <vector>

#include "comm/schedule/task/ITimedTask.h"
#include "comm/session/schedule/ISessionScheduler.h"
#include "comm/time/TimeScale.h"

namespace comm::session::schedule {

class SessionTimer
{
public:
    SessionTimer(std::size_t count, int32 unit = comm::time::TimeScale::kSeconds);
    ~SessionTimer() { clearAll(); }
    SessionTimer(const SessionTimer&) = delete;
    SessionTimer& operator=(const SessionTimer&) = delete;

    // Due now plus the period in the timer's unit (0: now). An index past the
    // end does nothing.
    void setPeriod(std::size_t index, int64 period);
    // Cancels the timer's task; an armed timer with a scheduler gets a new one.
    void start(std::size_t index);
    // Keeps the scheduler (plain; it outlives the timers) and starts every timer.
    void attach(ISessionScheduler* scheduler);
    // Time left in the unit, rounded to the nearest; 0 once passed or not armed.
    int64 remaining(std::size_t index) const;
    bool hasFired(std::size_t index) const { return isArmed(index) && remaining(index) == 0; }
    bool isArmed(std::size_t index) const { return index < _entries.size() && _entries[index].due != 0; }
    // Not armed (its task stays until the next start).
    void clear(std::size_t index);
    // Clears and starts every timer, which cancels their tasks.
    void clearAll();

private:
    struct Entry
    {
        int64 due = 0;
        int32 unit;
    };

    std::vector<Entry> _entries;
    int32 _unit;
    ISessionScheduler* _scheduler = nullptr;
    std::vector<std::shared_ptr<comm::schedule::task::ITimedTask>> _tasks;
};

} // namespace comm::session::schedule
