// A communication thread's task scheduler for the benchmarks: its timed
// schedules, unbounded turns (or the budget a thread's scheduler has) and a
// platform time the benchmark moves, with an action that counts its runs.
#pragma once

#include <cstddef>
#include <memory>

#include "comm/schedule/task/AbstractAction.h"
#include "comm/schedule/task/TaskScheduler.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/thread/SchedulerConfig.h"
#include "comm/thread/SchedulerStats.h"
#include "comm/time/ITimeProvider.h"
#include "comm/time/PlatformTime.h"

namespace qvbench {

class CountingAction final : public comm::schedule::task::AbstractAction
{
public:
    CountingAction() : AbstractAction(comm::schedule::task::kGenericAction) {}
    int32 run() override
    {
        ++fired;
        return 2000;
    }
    size_t fired = 0;
};

struct ManualPlatformTime final : comm::time::ITimeProvider
{
    int64 now() override { return value; }
    int64 resync() override { return value; }
    int64 value = 1700000000000000;
};

// On its manual time, installed as the calling thread's platform time while
// it lives, or on the system clock (time then unused). Turns are unbounded, or
// under the budget of a scheduler's default settings, which reads the counter
// after every task.
class CommBenchScheduler
{
public:
    enum class Time { kManual, kSystem };
    enum class Budget { kUnbounded, kDefault };

    explicit CommBenchScheduler(Time kind = Time::kManual, Budget budget = Budget::kUnbounded)
        : time(std::make_shared<ManualPlatformTime>())
    {
        using namespace comm::schedule;
        _previous = comm::time::exchangeThreadTimeProvider(kind == Time::kManual ? time : nullptr);
        auto config = std::make_shared<SchedulerConfig>();
        if (budget == Budget::kUnbounded) config->budget = 0;
        scheduler = std::make_unique<task::TaskScheduler>(config, std::make_shared<SchedulerStats>());
        task::TimedSchedule::StatsSet stats;
        for (auto& each : stats) each = std::make_shared<task::ScheduleStats>();
        auto timed = std::make_shared<task::TimedSchedule>(stats);
        timed->start();
        scheduler->addSchedule(task::ITask::kTimedCategory, timed);
    }
    ~CommBenchScheduler() { comm::time::exchangeThreadTimeProvider(_previous); }
    CommBenchScheduler(const CommBenchScheduler&) = delete;
    CommBenchScheduler& operator=(const CommBenchScheduler&) = delete;

    std::shared_ptr<ManualPlatformTime> time;
    std::unique_ptr<comm::schedule::task::TaskScheduler> scheduler;

private:
    std::shared_ptr<comm::time::ITimeProvider> _previous;
};

} // namespace qvbench
