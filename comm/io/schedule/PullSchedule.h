#pragma once
// The pull stage: one prioritised queue per monitored session (the default
// session 0 always exists), from which PullPolicy takes up to its limit per
// session and run, so that one busy session cannot starve the others.

#include <memory>
#include <unordered_map>
#include <vector>

#include "comm/io/schedule/AbstractIoSchedule.h"
#include "comm/io/schedule/PullScheduleStats.h"
#include "comm/io/schedule/SessionPriorityQueues.h"

namespace comm::io::schedule {

struct PullSessionEntry
{
    int64 sessionId = 0;
    SessionPriorityQueues queues;
};

class PullPolicy
{
public:
    static constexpr int32 kDefaultLimit = 25;

    explicit PullPolicy(std::shared_ptr<PullScheduleStats> stats, int32 limit = kDefaultLimit)
        : _stats(std::move(stats)), _limit(limit)
    {
    }

    // Takes up to the limit from every session in order into runQueue; queued =
    // the tasks still waiting in all sessions. 2000.
    int32 select(std::vector<std::unique_ptr<PullSessionEntry>>& sessions, IoTaskQueue& runQueue, int32& queued);

private:
    std::shared_ptr<PullScheduleStats> _stats;
    int32 _limit;
};

class PullSchedule : public AbstractIoSchedule
{
public:
    PullSchedule(std::shared_ptr<PullPolicy> policy, std::shared_ptr<PullScheduleStats> stats);

    // 2002 without a policy; makes the statistics when missing (2004); monitors
    // the default session (a failure logged "start: failed to monitor default session").
    int32 start() override;
    // Forgets every session and task; 2000.
    int32 stop() override;
    // Queued in sessions + run queue + pending.
    int32 size() const override;

    // 2009 when present; else a new entry, counted.
    int32 monitorSession(int64 sessionId);
    // 2005 for the default session; 2008 when not monitored; else its tasks are dropped.
    int32 unmonitorSession(int64 sessionId);

protected:
    int32 _insertTask(const std::shared_ptr<IIoTask>& task) override;
    void _scheduleTask(const std::shared_ptr<IIoTask>& task) override;
    void _selectTasks(ScheduleIteration& iteration, ScheduleResult& result) override;
    void _executeTask(const std::shared_ptr<IIoTask>& task, int64 now) override;
    const logging::SimpleTag& _tag() const override;

private:
    int32 _queueTask(const std::shared_ptr<IIoTask>& task);

    std::shared_ptr<PullPolicy> _policy;
    std::shared_ptr<PullScheduleStats> _pullStats;
    std::vector<std::unique_ptr<PullSessionEntry>> _sessions;
    std::unordered_map<int64, PullSessionEntry*> _sessionMap;
    int32 _queued = 0;
};

} // namespace comm::io::schedule
