/*
 * The base schedule has no start or stop work and refuses tasks. The push schedule flushes the
 * producers once per run. The pull schedule pulls, then delivers while budget lasts. Both fill the
 * statistics only when they exist.
 */
#include "comm/schedule/queues/DispatchSchedules.h"

#include <new>

#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::queues {

int32 AbstractDispatchSchedule::start()
{
    return QvError::eNoError;
}

int32 AbstractDispatchSchedule::stop()
{
    return QvError::eNoError;
}

int32 AbstractDispatchSchedule::add(std::shared_ptr<task::ITask>)
{
    return QvError::eNotImplemented;
}

int32 AbstractDispatchSchedule::makeStats()
{
    // Statistics need a queues service, and existing ones are kept, so repeated calls make them
    // only once.
    if (!_service) return QvError::ePreconditionFailed;
    if (_stats) return QvError::eNoError;
    // An allocation failure comes back as eNoMemory instead of an exception.
    try {
        _stats = std::make_shared<DispatchStats>();
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

void PushDispatchSchedule::run(task::ScheduleIteration& iteration, task::ScheduleResult& result)
{
    if (!_service) return;
    int32 sent = 0;
    _service->push(sent);
    result.executed += sent;
    if (!_stats) return;
    _stats->msgsSent += static_cast<uint64>(sent);
    _stats->runs.add(iteration.elapsed());
}

void PullDispatchSchedule::run(task::ScheduleIteration& iteration, task::ScheduleResult& result)
{
    if (!_service) return;
    int32 received = 0;
    // A yes from pull means more is waiting, so this schedule is asked to run again.
    if (_service->pull(received) == QvStatus::eYes) result.nextDue = task::ScheduleResult::kRunAgain;
    result.executed += received;
    const int32 ready = _service->size();
    int32 left = ready;
    if (ready > 0) {
        // Deliver is called before the budget is checked, so each run makes at least one delivery
        // attempt; the loop ends when deliver says no or the budget is spent.
        while (_service->deliver() == QvStatus::eYes && iteration.hasBudgetLeft()) {
        }
        left = _service->size();
        // For example, 10 ready and 3 left gives 7 executed, 3 ready, and a request to run again.
        result.executed += ready - left;
        result.ready = left;
        if (left > 0) result.nextDue = task::ScheduleResult::kRunAgain;
    }
    if (!_stats) return;
    _stats->msgsReceived += static_cast<uint64>(received);
    _stats->msgsReady.add(ready);
    if (ready > 0) {
        _stats->msgsDelivered += static_cast<uint64>(ready - left);
        // Leftover messages count as delayed and mark this run as over budget.
        if (left > 0) {
            _stats->msgsDelayed += static_cast<uint64>(left);
            ++_stats->overBudget;
        }
    }
    _stats->runs.add(iteration.elapsed());
}

} // namespace comm::schedule::queues
