/*
 * Runs the pull stage. Queued pull tasks go into per-session priority queues, and each selection
 * lets PullPolicy move up to a limit per session into the run queue, counting what stays behind.
 * Sessions are owned by _sessions in the order they were monitored, while _sessionMap holds raw
 * pointers into them for lookup by id. start monitors the default session, which catches tasks of
 * unknown sessions and cannot be unmonitored. Plain pulls skip the session queues and go to the
 * pending queue.
 */
#include "comm/io/schedule/PullSchedule.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

int32 PullPolicy::select(std::vector<std::unique_ptr<PullSessionEntry>>& sessions, IoTaskQueue& runQueue,
                         int32& queued)
{
    // queued is rebuilt from scratch on every call.
    queued = 0;
    for (const auto& session : sessions) {
        const int32 taken = session->queues.take(_limit, runQueue);
        const int32 left = session->queues.total();
        // A session that gives nothing counts in neither statistic. One that gives 4 tasks and
        // keeps 2 counts as a partial pull and adds 2 to queued.
        if (taken > 0 && _stats) {
            if (left > 0) {
                ++_stats->partialPulls;
            } else {
                ++_stats->fullPulls;
            }
        }
        queued += left;
    }
    return QvError::eNoError;
}

// The base is initialized before the members, so it copies stats before _pullStats takes it by
// move.
PullSchedule::PullSchedule(std::shared_ptr<PullPolicy> policy, std::shared_ptr<PullScheduleStats> stats)
    : AbstractIoSchedule(stats), _policy(std::move(policy)), _pullStats(std::move(stats))
{
}

int32 PullSchedule::start()
{
    if (!_policy) return QvError::eNullPointer;
    if (!_pullStats) {
        try {
            _pullStats = std::make_shared<PullScheduleStats>();
        } catch (const std::bad_alloc&) {
            return QvError::eNoMemory;
        }
        // Both pointers share the new statistics object, so the base and this schedule update the
        // same counters.
        _stats = _pullStats;
    }
    // A second start finds the default session already there and returns eExists.
    const int32 code = monitorSession(kDefaultSession);
    if (qvFailed(code)) logging::logResult(code, 3, _tag(), u"start: failed to monitor default session");
    return code;
}

int32 PullSchedule::stop()
{
    // The default session goes too, so tasks queued after stop and before the next start get
    // eNullPointer.
    _sessionMap.clear();
    _sessions.clear();
    _queued = 0;
    _clearQueues();
    return QvError::eNoError;
}

int32 PullSchedule::size() const
{
    return _queued + static_cast<int32>(_runQueue.size() + _pending.size());
}

int32 PullSchedule::monitorSession(int64 sessionId)
{
    if (_sessionMap.count(sessionId) != 0) return QvError::eExists;
    try {
        auto entry = std::make_unique<PullSessionEntry>();
        entry->sessionId = sessionId;
        // The map holds a raw pointer, while the vector owns the entry.
        _sessionMap[sessionId] = entry.get();
        _sessions.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        // If push_back throws, the map entry is removed so that no pointer to the freed entry
        // remains.
        _sessionMap.erase(sessionId);
        return QvError::eNoMemory;
    }
    if (_pullStats) ++_pullStats->monitoredSessions;
    return QvError::eNoError;
}

int32 PullSchedule::unmonitorSession(int64 sessionId)
{
    // The default session is kept so that _queueTask always has a fallback while the schedule is
    // started.
    if (sessionId == kDefaultSession) return QvError::eBadParameter;
    const auto found = _sessionMap.find(sessionId);
    if (found == _sessionMap.end()) return QvError::eNotFound;
    PullSessionEntry* entry = found->second;
    _sessionMap.erase(found);
    // The session's queued tasks leave the count and are released with its entry.
    _queued -= entry->queues.total();
    _sessions.erase(std::find_if(_sessions.begin(), _sessions.end(),
                                 [entry](const auto& session) { return session.get() == entry; }));
    if (_pullStats) --_pullStats->monitoredSessions;
    return QvError::eNoError;
}

int32 PullSchedule::_queueTask(const std::shared_ptr<IIoTask>& task)
{
    auto found = _sessionMap.find(task->sessionId());
    if (found == _sessionMap.end()) {
        found = _sessionMap.find(kDefaultSession);
        // Before start or after stop, no default session exists.
        if (found == _sessionMap.end()) return QvError::eNullPointer;
        if (_pullStats) ++_pullStats->spuriousTasks;
    }
    const int32 code = found->second->queues.push(task, task->priority());
    if (qvFailed(code)) return code;
    // The count grows only once the push succeeded.
    ++_queued;
    return QvError::eNoError;
}

int32 PullSchedule::_insertTask(const std::shared_ptr<IIoTask>& task)
{
    if (!task) return QvError::eNullPointer;
    if (task->category() != comm::schedule::task::ITask::kIoCategory || task->stage() != kPullStage) {
        return QvError::eVerifyFailed;
    }
    int32 code = QvError::eVerifyFailed;
    switch (task->kind()) {
    case kQueuePull: code = _queueTask(task); break;
    case kMonitorSession: code = monitorSession(task->sessionId()); break;
    case kUnmonitorSession: code = unmonitorSession(task->sessionId()); break;
    // Plain pulls bypass the session queues and run from the pending queue at the start of the
    // next run.
    case kPlainPull:
        _pending.push_back(task);
        code = QvError::eNoError;
        break;
    default: break;
    }
    if (qvFailed(code)) return code;
    return _markAdded(task);
}

void PullSchedule::_scheduleTask(const std::shared_ptr<IIoTask>& task)
{
    AbstractIoSchedule::_scheduleTask(task);
    // A repeating task goes back into its session's queues, or into the default session's queues
    // if its session was unmonitored.
    _queueTask(task);
}

void PullSchedule::_selectTasks(ScheduleIteration&, ScheduleResult& result)
{
    int32 queued = 0;
    const int32 code = _policy->select(_sessions, _runQueue, queued);
    if (qvFailed(code)) logging::logResult(code, 3, _tag(), u"_selectTasks: failed to select tasks from policy");
    // The policy's count replaces the one kept by _queueTask and unmonitorSession.
    _queued = queued;
    if (queued > 0) {
        result.waiting += queued;
        // Tasks left behind ask for another run at once, and the pull stage never waits on the
        // iteration's idle time.
        result.nextDue = ScheduleResult::kRunAgain;
    }
}

void PullSchedule::_executeTask(const std::shared_ptr<IIoTask>& task, int64 now)
{
    // The priority is recorded before the task runs.
    if (_pullStats) _pullStats->priorities.add(task->priority());
    AbstractIoSchedule::_executeTask(task, now);
}

const logging::SimpleTag& PullSchedule::_tag() const
{
    return logging::staticTag(logging::StaticTag::PullSchedule);
}

} // namespace comm::io::schedule
