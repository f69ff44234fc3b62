#pragma once
// What tests of platform threads record from the threads they start: how often
// something ran and the log name of the thread it ran on last, with bounded
// waits for it; and a timed task, posted from outside the thread inside its
// services' scope (as every foreign caller must), that records into such a log.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace comm_thread_testing {

class ThreadRunLog
{
public:
    static constexpr auto kWaitBound = std::chrono::seconds(60);

    void record()
    {
        QvString name;
        QvDebug::getThreadLogName(name);
        std::lock_guard<std::mutex> guard(_mutex);
        ++_runs;
        _threadName = name;
        _changed.notify_all();
    }
    // False when the runs did not come within the bound.
    bool waitForRuns(int count) { return waitForRunsWithin(count, kWaitBound); }
    bool waitForRunsWithin(int count, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, bound, [&] { return _runs >= count; });
    }
    QvString threadName()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _threadName;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _runs = 0;
    QvString _threadName;
};

// Posts a generic timed task due now that runs the function on the thread.
inline int32 postFunctionTask(const std::shared_ptr<comm::thread::service::IThreadServices>& services,
                              std::function<int32()> function)
{
    const comm::schedule::thread::ServicesScope scope(services);
    if (!scope.bound())
        return 2007;
    std::shared_ptr<comm::schedule::task::FunctionAction> action;
    comm::schedule::task::FunctionAction::create(std::move(function), action);
    comm::schedule::task::TaskPoster poster(services);
    return comm::schedule::task::postTimedTask(poster, action, 0, 0, comm::schedule::task::ITimedTask::kFixedDelay);
}

inline int32 postRecordingTask(const std::shared_ptr<comm::thread::service::IThreadServices>& services,
                               const std::shared_ptr<ThreadRunLog>& log)
{
    return postFunctionTask(services, [log] {
        log->record();
        return 2000;
    });
}

} // namespace comm_thread_testing
