/*
 * Drives one thread's schedules. run builds an iteration from the configured budget and wait;
 * runSchedules runs the set and derives the next wake; add routes each task by category.
 * Categories sit in a sorted vector searched by binary search. The _inIteration and _addedDue
 * fields link add to runSchedules, so work added while schedules run still brings the next wake
 * forward.
 */
#include "comm/schedule/task/TaskScheduler.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/time/TimeScale.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

namespace {

bool categoryBefore(const std::pair<int32, std::shared_ptr<ITaskSchedule>>& entry, int32 category)
{
    return entry.first < category;
}

} // namespace

TaskScheduler::TaskScheduler(std::shared_ptr<SchedulerConfig> config, std::shared_ptr<SchedulerStats> stats)
    : _config(std::move(config)), _stats(std::move(stats))
{
}

int32 TaskScheduler::run(int64 now)
{
    // The budget is configured in milliseconds. A missing config or a budget of 0 gives an
    // unbounded iteration.
    const int64 budget = _config ? int64{_config->budget} * 1000 : 0;
    int64 wait = 0;
    if (_config && _config->internalIdle) {
        // The wait is the span up to the next wake, capped at maxWait and raised to minWait. With
        // maxWait 5000 and minWait 1000, a span of 8000 gives 5000, a span of 500 gives 1000, and
        // a wake already due gives 0.
        int64 span = _nextWake - now;
        span = std::min(span, _config->maxWait);
        wait = span <= 0 ? 0 : std::max(span, _config->minWait);
    }
    ScheduleIteration iteration(now, budget, wait);
    ScheduleResult result;
    runSchedules(iteration, result);
    return QvError::eNoError;
}

int64 TaskScheduler::nextRun(int64 now)
{
    // With internalIdle the iteration itself spends the wait, so the driver is asked to run again
    // at once.
    if (_config && _config->internalIdle) return now;
    return _nextWake;
}

int32 TaskScheduler::setNotifiable(std::shared_ptr<notify::INotifiable> notifiable)
{
    if (!notifiable) return QvError::eNullPointer;
    if (_notifiable) return QvError::eExists;
    _notifiable = std::move(notifiable);
    return QvError::eNoError;
}

bool TaskScheduler::hasSchedule(int32 category) const
{
    return static_cast<bool>(_scheduleOf(category));
}

bool TaskScheduler::containsSchedule(const std::shared_ptr<ITaskSchedule>& schedule) const
{
    return _schedules.contains(schedule);
}

ITaskSchedule* TaskScheduler::_scheduleOf(int32 category) const
{
    const auto found = std::lower_bound(_categories.begin(), _categories.end(), category, categoryBefore);
    if (found == _categories.end() || found->first != category) return nullptr;
    return found->second.get();
}

int32 TaskScheduler::add(std::shared_ptr<ITask> task)
{
    if (!task) return QvError::eNullPointer;
    if (!task->canSchedule()) return QvError::eBadStatus;
    const int32 category = task->category();
    // The timed category's TimedSchedule is known without the lookup.
    const bool timed = category == ITask::kTimedCategory && _timed;
    ITaskSchedule* const schedule = timed ? _timed : _scheduleOf(category);
    if (!schedule) return QvError::eNotFound;
    // Inside an iteration the due time is read once the schedule has taken
    // the task: a copy keeps it readable whatever the schedule did with it.
    const std::shared_ptr<ITask> added = _inIteration ? task : nullptr;
    const int32 code = timed ? _timed->addSchedulable(std::move(task)) : schedule->add(std::move(task));
    if (qvFailed(code)) return code;
    if (_stats) ++_stats->tasksScheduled;
    // Inside an iteration the driver needs no wake, because runSchedules folds the kept due time
    // into the next wake.
    if (added) {
        _keepAddedDue(*added);
    } else {
        notify();
    }
    return QvError::eNoError;
}

void TaskScheduler::_keepAddedDue(const ITask& task)
{
    const ITimedTask* timed = task.asTimedTask();
    // 1 stands for at once: it is brought up to the iteration's now.
    const int64 due = timed ? std::max<int64>(timed->time(), 1) : 1;
    if (_addedDue == 0 || due < _addedDue) _addedDue = due;
}

int32 TaskScheduler::addSchedule(int32 category, const std::shared_ptr<ITaskSchedule>& schedule)
{
    if (!schedule) return QvError::eNullPointer;
    if (hasSchedule(category)) return QvError::eExists;
    if (category != 0) {
        const auto at = std::lower_bound(_categories.begin(), _categories.end(), category, categoryBefore);
        _categories.insert(at, {category, schedule});
        // A timed schedule of another class leaves _timed null, and add then goes through the
        // category lookup and the generic add.
        if (category == ITask::kTimedCategory) _timed = dynamic_cast<TimedSchedule*>(schedule.get());
    }
    return _schedules.addSchedule(schedule);
}

void TaskScheduler::runSchedules(ScheduleIteration& iteration, ScheduleResult& result)
{
    const int64 wait = iteration.wait();
    const int64 now = iteration.now();
    _inIteration = true;
    // Reset so that only work added during this iteration counts.
    _addedDue = 0;
    _schedules.run(iteration, result);

    _nextWake = result.nextRunTime(now);
    const int64 maxWait = _config ? _config->maxWait : 0;
    // maxWait also bounds the next wake. With now 10000 and maxWait 5000, both "nothing due" and a
    // due time of 20000 become 15000.
    if (maxWait > 0 && (_nextWake == 0 || _nextWake > now + maxWait)) _nextWake = now + maxWait;
    // A schedule that ran before the work came did not see it in its result.
    if (_addedDue != 0) {
        // Added work that was due in the past is brought up to now. It wins only when it is
        // earlier than the wake already set.
        const int64 added = std::max(_addedDue, now);
        if (_nextWake == 0 || added < _nextWake) _nextWake = added;
        _addedDue = 0;
    }

    // Busy time excludes the sleep the schedules reported, so a run that mostly waited is neither
    // logged nor recorded as long.
    const int64 busy = iteration.elapsed() - result.sleep;
    const int64 busyMs = time::TimeScale::fromMicroseconds(busy, time::TimeScale::kMilliseconds);
    if (_stats) {
        _stats->runs.add(std::max<int64>(busy, 0));
        if (_config && busyMs >= int64{_config->longThreshold}) _stats->longRuns.record(busy);
    }
    if (_config && busyMs >= int64{_config->logThreshold}) {
        logging::log(1, logging::staticTag(logging::StaticTag::TaskScheduler), u"ITER TIME = %I64d ms", busyMs);
    }
    if (_stats) {
        if (result.executed == 0) ++_stats->idleRuns;
        if (wait > 0) {
            _stats->waitTime += wait;
            // A wait was offered but no schedule slept, so the run counts as waitless. Otherwise
            // the sleep actually taken is added.
            if (result.sleep == 0) {
                ++_stats->waitless;
            } else {
                _stats->sleepTime += result.sleep;
            }
        }
    }
    _inIteration = false;
}

void TaskScheduler::notify()
{
    if (_notifiable) _notifiable->notify();
}

int32 TaskScheduler::start()
{
    return (_config && _stats) ? QvError::eNoError : QvError::ePreconditionFailed;
}

int32 TaskScheduler::stop()
{
    _schedules.stop();
    // Clearing _categories and _timed together keeps _timed from pointing at a schedule no longer
    // held.
    _categories.clear();
    _timed = nullptr;
    return QvError::eNoError;
}

} // namespace comm::schedule::task
