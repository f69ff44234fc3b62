#pragma once
// Blocking work that leaves the scheduler loop: IScheduler::startInterThreadTask
// runs doWork on a pool thread; when it is done the result is kept and the
// trigger set, and the loop then runs the triggered part (this object's
// ISchedulerTask::run, left to the derived class) on its own thread, where
// getWorkResult tells how the work went. The pool thread touches nothing but the
// kept result and the trigger.

#include <mutex>

#include "runtime/Shared/Threads/QvTask.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jscheduler {

class JInterThreadTask : public QvTask, public JTriggeredTaskBase
{
public:
    JInterThreadTask();

    // On the pool thread: doWork, keep its result, set the trigger.
    void run(QvResult& result, QvThread& thread) override;
    using JTriggeredTaskBase::run;

    // The result of doWork; eIncomplete (2013) until it has run.
    QvResult getWorkResult() const;

protected:
    virtual QvResult doWork() = 0;

private:
    mutable std::mutex _resultLock;
    QvResult _workResult;   // guarded by _resultLock
};

} // namespace sockets::jscheduler
