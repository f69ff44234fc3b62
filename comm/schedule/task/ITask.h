#pragma once
// A unit of scheduled work: its category picks the schedule that takes it, its
// state follows TaskState. A task is executed only while pending (scheduled and
// its action not cancelled).

#include "comm/thread/IRunnable.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::schedule::task {

class ITimedTask;

class ITask : public comm::thread::IRunnable
{
public:
    enum Category : int32 { kTimedCategory = 1, kIoCategory = 2 };

    // The task as a timed task, or null: the schedules ask this of every task
    // they take, and a virtual call costs far less than a dynamic_cast.
    virtual ITimedTask* asTimedTask() { return nullptr; }
    virtual const ITimedTask* asTimedTask() const { return nullptr; }

    virtual int32 category() const = 0;
    virtual int32 state() const = 0;
    // Period above 0.
    virtual bool isPeriodic() const = 0;
    // New or ran, and not cancelled.
    virtual bool canSchedule() const = 0;
    // Scheduled and not cancelled.
    virtual bool isPending() const = 0;
    // Cancelled state, or an action that reports itself cancelled.
    virtual bool isCancelled() const = 0;
    virtual const QvChar* name() const = 0;
    // Applies TaskState::transition.
    virtual int32 setState(int32 state) = 0;
    // Cancelled state, then the action's cancel. Any thread.
    virtual void cancel() = 0;
};

} // namespace comm::schedule::task
