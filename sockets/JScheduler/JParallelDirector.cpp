/*
 * Tasks move from the pending deque to the running deque in startPending and leave it through
 * _leaveRunning when they finish or end the run. _running decides whether a finish starts more
 * work, and _stopped blocks starting until start or resume. _startingTasks folds finishes that
 * happen inside a task's start into the outer loop.
 */
#include "sockets/JScheduler/JParallelDirector.h"

#include <algorithm>

#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jscheduler {

void JParallelDirector::addTask(const std::shared_ptr<JParallelTaskBase>& task)
{
    if (!task) return;
    // The director is set before queueing, so that the task's finish or endRun reaches this
    // director.
    task->setDirector(this);
    _pendingTasks.push_back(task);
}

void JParallelDirector::submitTask(const std::shared_ptr<JParallelTaskBase>& task)
{
    addTask(task);
    // While the director is not running (before start, after everything finished, or when
    // stopped), the task waits for start or resume.
    if (_running) startPending(false);
}

void JParallelDirector::start(IScheduler& scheduler, uint32 budgetMs)
{
    // The budget is armed before anything starts. If every task finishes at once, startPending's
    // cancelTimeout then cancels it; armed afterwards, it would fire on a finished run.
    startTimeout(scheduler, budgetMs);
    _stopped = false;
    startPending(false);
}

void JParallelDirector::cancel()
{
    cancelTimeout();
    cancelRunning();
}

void JParallelDirector::resume()
{
    // Resuming needs the scheduler of an earlier start.
    if (_running || getScheduler() == nullptr) return;
    const int32 remainingMs = getDeadline().getRemainingMs();
    // A budget that has run out gives a negative remainder, which is clamped to 0 (for example, -5
    // ms becomes 0).
    startTimeout(*getScheduler(), remainingMs > 0 ? static_cast<uint32>(remainingMs) : 0);
    _stopped = false;
    startPending(false);
}

void JParallelDirector::clearPending()
{
    _pendingTasks.clear();
}

bool JParallelDirector::hasRoom() const
{
    // Pending tasks count too. With limit 3, two running and one pending make 3 < 3, which is
    // false, so there is no room.
    return _limit == 0 || _runningTasks.size() + _pendingTasks.size() < _limit;
}

void JParallelDirector::startPending(bool afterFinish)
{
    if (_stopped) return;
    // This is a re-entrant call from a finish inside a task's start. Only afterFinish is
    // remembered, and the outer loop goes on for it.
    if (_startingTasks) {
        _finishedWhileStarting = _finishedWhileStarting || afterFinish;
        return;
    }
    _startingTasks = true;
    _finishedWhileStarting = false;
    // _stopped is checked on every pass, because a task's start may end the run or cancel the
    // director.
    while (!_stopped && !_limitReached() && !_pendingTasks.empty()) {
        // The local reference keeps the task alive even if its start finishes it and takes it off
        // the running list.
        const std::shared_ptr<IParallelTask> task = std::move(_pendingTasks.front());
        _pendingTasks.pop_front();
        // The task is listed before its start, so that a finish from inside start is found by
        // _leaveRunning.
        _runningTasks.push_back(task);
        task->start(*getScheduler());
    }
    _startingTasks = false;
    afterFinish = afterFinish || _finishedWhileStarting;
    _finishedWhileStarting = false;

    _running = !_stopped && !_runningTasks.empty();
    if (_running) {
        // onRoom is sent only after a finish, under a real limit. For example, with limit 2,
        // pending empty and one finish leaving one task running, the listener hears onRoom.
        if (afterFinish && _limit != 0 && _runningTasks.size() < _limit && _listener != nullptr) _listener->onRoom();
    } else if (!_stopped) {
        // The budget is cancelled before the listener hears the end, so it cannot fire afterwards.
        cancelTimeout();
        if (_listener != nullptr) _listener->onFinished(IParallelDirectorListener::kAllFinished);
    }
}

void JParallelDirector::cancelRunning()
{
    // The flags are set first. A task whose cancel calls finish is already off the list, so
    // _leaveRunning ignores it, and nothing new starts.
    _running = false;
    _stopped = true;
    while (!_runningTasks.empty()) {
        const std::shared_ptr<IParallelTask> task = std::move(_runningTasks.front());
        _runningTasks.pop_front();
        task->cancel();
    }
}

void JParallelDirector::handleTimeout()
{
    // Only the running tasks are cancelled. Pending ones stay for resume.
    cancelRunning();
    if (_listener != nullptr) _listener->onTimeout();
}

void JParallelDirector::_taskFinished(IParallelTask* task)
{
    std::shared_ptr<IParallelTask> keep;
    // keep holds the task until this returns, since the call is still running on that task.
    if (!_leaveRunning(task, keep)) return;
    if (_running) startPending(true);
}

void JParallelDirector::_taskEndedRun(IParallelTask* task)
{
    std::shared_ptr<IParallelTask> keep;
    if (!_leaveRunning(task, keep)) return;
    // The budget goes first, then the other running tasks, then the listener, so no time-out
    // follows kRunEnded.
    cancelTimeout();
    cancelRunning();
    if (_listener != nullptr) _listener->onFinished(IParallelDirectorListener::kRunEnded);
}

bool JParallelDirector::_leaveRunning(IParallelTask* task, std::shared_ptr<IParallelTask>& keep)
{
    const auto found = std::find_if(_runningTasks.begin(), _runningTasks.end(),
                                    [task](const std::shared_ptr<IParallelTask>& running) { return running.get() == task; });
    if (found == _runningTasks.end()) return false;
    keep = std::move(*found);
    _runningTasks.erase(found);
    return true;
}

bool JParallelDirector::_limitReached() const
{
    // A limit of 0 is never reached.
    return _limit != 0 && _runningTasks.size() >= _limit;
}

} // namespace sockets::jscheduler
