#pragma once
// What every task schedule does alike: running one scheduled task through its
// states, and the statistics of a schedule run.

#include "comm/logging/SimpleTag.h"
#include "comm/schedule/task/ITask.h"
#include "comm/schedule/task/ScheduleStats.h"

namespace comm::schedule::task {

class ScheduleIteration;
struct ScheduleResult;

// Running (2), run, ran (3; a cancel meanwhile wins), "tasksExecuted" counted;
// a failure is logged "_executeTask: error executing %s task at %I64d".
void executeScheduledTask(ITask& task, int64 now, ScheduleStats* stats, const logging::SimpleTag& tag);

// Closes a run: ready tasks ask to run again at once; then "runs::",
// "tasksRemaining", "tasksDeferred", "runAgain", "runEarly", "overBudget".
void closeScheduleRun(const ScheduleIteration& iteration, ScheduleResult& result, ScheduleStats* stats);

} // namespace comm::schedule::task
