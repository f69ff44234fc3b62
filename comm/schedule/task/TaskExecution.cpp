/*
 * Holds the steps every schedule shares: moving one task through running and ran around its run,
 * and closing a schedule run into its result and statistics.
 */
#include "comm/schedule/task/TaskExecution.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskState.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

void executeScheduledTask(ITask& task, int64 now, ScheduleStats* stats, const logging::SimpleTag& tag)
{
    int32 code = task.setState(TaskState::kRunning);
    if (!qvFailed(code)) {
        // A failed move to running skips the run. This happens for a cancelled task, or for one
        // still new.
        code = task.run();
        const int32 ran = task.setState(TaskState::kRan);
        // The run's own failure is kept over the move to ran, and a cancelled task answers ran
        // without error.
        if (!qvFailed(code)) code = ran;
    }
    if (stats) ++stats->tasksExecuted;
    if (qvFailed(code)) {
        logging::logResult(code, 3, tag, u"_executeTask: error executing %s task at %I64d", task.name(), now);
    }
}

void closeScheduleRun(const ScheduleIteration& iteration, ScheduleResult& result, ScheduleStats* stats)
{
    if (result.ready > 0) result.nextDue = ScheduleResult::kRunAgain;
    if (!stats) return;
    // Idle time spent inside the run is taken out, and a negative result is clamped to 0.
    stats->runs.add(std::max<int64>(iteration.elapsed() - result.sleep, 0));
    stats->tasksRemaining += static_cast<uint64>(result.ready);
    stats->tasksDeferred += static_cast<uint64>(result.waiting);
    if (result.nextDue == ScheduleResult::kRunAgain) ++stats->runAgain;
    if (result.nextDue == ScheduleResult::kRunSoon) ++stats->runEarly;
    if (result.ready > 0) ++stats->overBudget;
}

} // namespace comm::schedule::task
