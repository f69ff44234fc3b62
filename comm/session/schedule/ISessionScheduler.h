#pragma once
// When a session's next quantum runs: the session's timed tasks wait in its
// schedule, and at most one quantum task is posted to the thread at a time,
// never more than 30 seconds ahead. Used on the session's thread.

#include <memory>

#include "comm/notify/NotifyNet.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/thread/IStartable.h"

namespace comm::session::schedule {

class ISessionScheduler : public comm::thread::IStartable
{
public:
    virtual bool isStarted() const = 0;
    // Adds the task and brings the next quantum forward to its due time:
    // ePreconditionFailed (2021) when stopped; the schedule's failure.
    virtual int32 schedule(const std::shared_ptr<comm::schedule::task::ITimedTask>& task) = 0;
    // A quantum as soon as possible: 2021 when stopped; the post's failure.
    virtual int32 wake() = 0;
    // Forgets the next-run time (a quantum starts with it): 2021 when stopped.
    virtual int32 reset() = 0;
    // Runs the due timed tasks within the quantum budget and posts the next
    // quantum: 2021 when stopped; the post's failure.
    virtual int32 runQuantum() = 0;
    // Anything that fires the scheduler's net wakes it.
    virtual void addListener(std::weak_ptr<comm::notify::IPayloadNotifiable<long long>> listener) = 0;
    virtual void notify(long long value) = 0;
};

} // namespace comm::session::schedule
