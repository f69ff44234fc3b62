#pragma once
// Runs several IParallelTasks side by side on the scheduler thread under one time
// budget, with an optional limit on how many run at once. Tasks wait in the
// pending list and move to the running list as they start; each finish starts
// the next. The listener hears when everything finished, when a task ended the
// run, when the budget ran out (running tasks are cancelled, pending ones stay)
// and when a finish leaves room under the limit. A director that was cancelled or
// timed out stays stopped until resume.

#include <deque>
#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/JParallelTaskBase.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

namespace sockets::jscheduler {

class JParallelDirector : public JTimeoutHelper
{
public:
    // The budget's remaining time reads the tick clock (null: the system clock).
    explicit JParallelDirector(std::shared_ptr<QvTickClock> tickClock = nullptr) : JTimeoutHelper(std::move(tickClock)) {}

    // Plain pointer: the owner outlives the run.
    void setListener(IParallelDirectorListener* listener) { _listener = listener; }
    // Most tasks running at once; 0: no limit.
    void setLimit(uint32 limit) { _limit = limit; }

    // Appends the task to the pending list (and makes this its director).
    void addTask(const std::shared_ptr<JParallelTaskBase>& task);
    // addTask, then starts pending tasks at once while the director runs.
    void submitTask(const std::shared_ptr<JParallelTaskBase>& task);
    // Arms the budget, leaves the stopped state and starts pending tasks up to the
    // limit; with nothing to run the listener gets onFinished(kAllFinished) at once.
    void start(IScheduler& scheduler, uint32 budgetMs);
    // Cancels the budget and every running task; the listener is not called.
    void cancel();
    // Unless running: arms the budget again with what was left of it on the same
    // scheduler, leaves the stopped state and starts pending tasks.
    void resume();
    void clearPending();
    // No limit, or running plus pending tasks below it.
    bool hasRoom() const;

    // Starts pending tasks while not stopped and under the limit, then tells the
    // listener onRoom (after a finish that left room) or onFinished(kAllFinished)
    // when nothing runs any more.
    void startPending(bool afterFinish);
    // Stops the run and cancels every running task.
    void cancelRunning();

    void handleTimeout() override;

    bool isRunning() const { return _running; }
    bool isStopped() const { return _stopped; }
    uint32 getRunningCount() const { return static_cast<uint32>(_runningTasks.size()); }
    uint32 getPendingCount() const { return static_cast<uint32>(_pendingTasks.size()); }

private:
    friend class JParallelTaskBase;

    void _taskFinished(IParallelTask* task);
    void _taskEndedRun(IParallelTask* task);
    // Takes the task off the running list: true when it was there. keep holds it
    // until the caller is done with it.
    bool _leaveRunning(IParallelTask* task, std::shared_ptr<IParallelTask>& keep);
    bool _limitReached() const;

    std::deque<std::shared_ptr<IParallelTask>> _pendingTasks;
    std::deque<std::shared_ptr<IParallelTask>> _runningTasks;
    IParallelDirectorListener* _listener = nullptr;
    uint32 _limit = 0;
    bool _running = false;
    bool _stopped = false;
    // A task that finishes from inside its start runs inside startPending's loop:
    // the loop carries on for it instead of a nested pass, which would report the
    // end of the run twice.
    bool _startingTasks = false;
    bool _finishedWhileStarting = false;
};

} // namespace sockets::jscheduler
