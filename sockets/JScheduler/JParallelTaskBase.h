#pragma once
// The base of the tasks of a JParallelDirector: it knows its director (set when
// the task is queued) and tells it when the task finishes or ends the whole run.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/IParallelTask.h"

namespace sockets::jscheduler {

class JParallelDirector;

class JParallelTaskBase : public IParallelTask
{
public:
    JParallelTaskBase() = default;
    JParallelTaskBase(const JParallelTaskBase&) = delete;
    JParallelTaskBase& operator=(const JParallelTaskBase&) = delete;

    // The task is done: it leaves the director's running list (nothing when it is
    // not in it) and, while the director runs, the next pending tasks start.
    // The director may release the task here: call it last.
    void finish();
    // The task decides the run: it leaves the running list (nothing when it is not
    // in it), the budget is cancelled, the other running tasks are cancelled and the
    // listener gets onFinished(kRunEnded). Call it last, as finish.
    void endRun();
    // Milliseconds left of the director's budget; 0 once it has run out.
    int32 getRemainingMs() const;

    // An IParallelTask::start for tasks that do all their work at once: runWork,
    // then finish.
    void startAndFinish(IScheduler& scheduler);

    JParallelDirector* getDirector() const { return _director; }
    void setDirector(JParallelDirector* director) { _director = director; }

protected:
    // The work of startAndFinish.
    virtual void runWork() {}

private:
    JParallelDirector* _director = nullptr;
};

} // namespace sockets::jscheduler
