#include "comm/schedule/task/TimedTaskSchedule.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskExecution.h"
#include "comm/schedule/task/TaskState.h"
#include "comm/time/PlatformTime.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

namespace {

// How many ready entries ahead of the walk their tasks are fetched.
constexpr std::size_t kFetchAhead = 8;
// A ready list drops its released front entries once there are this many.
constexpr std::size_t kCompactReadyAfter = 64;

// Asks for the task and the shared count in front of it (made together by
// make_shared) to be brought into the cache; reads nothing.
void fetchIntoCache(const void* task)
{
    const auto address = reinterpret_cast<std::uintptr_t>(task);
    __builtin_prefetch(task);
    __builtin_prefetch(reinterpret_cast<const void*>(address - sizeof(void*)));
}

} // namespace

TimedTaskSchedule::TimedTaskSchedule(std::shared_ptr<ScheduleStats> stats) : _stats(std::move(stats)) {}

const logging::SimpleTag& TimedTaskSchedule::_tag() const
{
    // Looked up once: every executed task hands it on.
    static const logging::SimpleTag& tag = logging::staticTag(logging::StaticTag::TimedTaskSchedule);
    return tag;
}

const TimedTaskSchedule::Entry* TimedTaskSchedule::_earliest() const
{
    if (_heap.empty()) return _inOrder.empty() ? nullptr : &_inOrder.front();
    if (_inOrder.empty() || RunsLater{}(_inOrder.front(), _heap.front())) return &_heap.front();
    return &_inOrder.front();
}

TimedTaskSchedule::Entry TimedTaskSchedule::_takeEarliest()
{
    if (!_heap.empty() && _earliest() == &_heap.front()) {
        std::pop_heap(_heap.begin(), _heap.end(), RunsLater{});
        Entry entry = std::move(_heap.back());
        _heap.pop_back();
        return entry;
    }
    return _inOrder.take_front();
}

int32 TimedTaskSchedule::start()
{
    if (_stats) return QvError::eNoError;
    try {
        _stats = std::make_shared<ScheduleStats>();
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 TimedTaskSchedule::stop()
{
    // Moved out first: a task's cancel may release state that adds or stops.
    const std::vector<Entry> inOrder = _inOrder.take_all();
    std::vector<Entry> heap;
    std::vector<Entry> ready;
    heap.swap(_heap);
    ready.swap(_ready);
    const std::size_t readyHead = std::exchange(_readyHead, 0);
    for (const Entry& entry : inOrder) entry.task->cancel();
    for (const Entry& entry : heap) entry.task->cancel();
    for (std::size_t index = readyHead; index < ready.size(); ++index) ready[index].task->cancel();
    // A walk of the ready list is on the stack and holds its task by
    // reference: the list it walks lives until the walk ends.
    if (_walking && _stoppedDuringWalk.empty()) _stoppedDuringWalk.swap(ready);
    return QvError::eNoError;
}

int32 TimedTaskSchedule::size() const
{
    return static_cast<int32>(_inOrder.size() + _heap.size() + _readyCount());
}

int32 TimedTaskSchedule::add(std::shared_ptr<ITask> task)
{
    if (!task) return QvError::eNullPointer;
    if (!task->canSchedule()) return QvError::eBadStatus;
    ITimedTask* timed = task->category() == ITask::kTimedCategory ? task->asTimedTask() : nullptr;
    if (!timed) return _failedToAdd(QvError::eVerifyFailed, *task);
    return addSchedulable(std::move(task), *timed);
}

int32 TimedTaskSchedule::addSchedulable(std::shared_ptr<ITask> task, ITimedTask& timed)
{
    const int64 now = time::nowMicroseconds();
    int64 due = 0;
    const int32 code = _markScheduled(timed, now, due);
    if (qvFailed(code)) return _failedToAdd(code, *task);
    _enqueue(std::shared_ptr<ITimedTask>(std::move(task), &timed), due, now);
    return QvError::eNoError;
}

int32 TimedTaskSchedule::_failedToAdd(int32 code, const ITask& task) const
{
    logging::logResult(code, 3, _tag(), u"add: failed to add %s task to schedule", task.name());
    return code;
}

int32 TimedTaskSchedule::_markScheduled(ITimedTask& task, int64 now, int64& due)
{
    const int32 code = task.setState(TaskState::kScheduled);
    if (qvFailed(code)) return code;
    if (_stats) ++_stats->tasksAdded;
    due = task.time();
    if (now >= due) {
        due = now + 1;
        task.setTime(due);
    }
    return QvError::eNoError;
}

void TimedTaskSchedule::_enqueue(std::shared_ptr<ITimedTask> task, int64 due, int64 now)
{
    _latestNow = std::max(_latestNow, now);
    Entry entry{std::move(task), due, now, _insertions++};
    if (_inOrder.empty() || !RunsLater{}(_inOrder.back(), entry)) {
        _inOrder.push_back(std::move(entry));
    } else {
        _heap.push_back(std::move(entry));
        std::push_heap(_heap.begin(), _heap.end(), RunsLater{});
    }
}

void TimedTaskSchedule::_execute(const std::shared_ptr<ITimedTask>& task, int64 now)
{
    executeScheduledTask(*task, now, _stats.get(), _tag());
    if (!task->isPeriodic() || !task->canSchedule()) return;

    int64 next = 0;
    if (task->periodMode() == ITimedTask::kFixedRate) {
        next = task->time();
        while (next <= now) next += task->period();   // missed periods are skipped
    } else {
        next = now + task->period();
    }
    task->setTime(next);
    int64 due = 0;
    const int32 rescheduled = _markScheduled(*task, now, due);
    if (qvFailed(rescheduled)) {
        logging::logResult(rescheduled, 3, _tag(), u"_executeTask: failed to reschedule periodic %s task", task->name());
        return;
    }
    _enqueue(task, due, now);
}

void TimedTaskSchedule::_followClockStepBack(int64 now)
{
    // The queue's own storage is sorted and handed back: no allocation while the heap's entries fit.
    std::vector<Entry> queued;
    _inOrder.take_all_into(queued);
    queued.insert(queued.end(), std::make_move_iterator(_heap.begin()), std::make_move_iterator(_heap.end()));
    _heap.clear();
    for (Entry& entry : queued) {
        if (!entry.task->isPeriodic() || entry.due - now <= entry.task->period()) continue;
        entry.due = now + entry.task->period();
        entry.task->setTime(entry.due);
    }
    std::sort(queued.begin(), queued.end(), [](const Entry& a, const Entry& b) { return RunsLater{}(b, a); });
    _inOrder.refill(queued);
}

void TimedTaskSchedule::_compactReady()
{
    if (_readyHead < kCompactReadyAfter || _readyHead < _readyCount()) return;
    _ready.erase(_ready.begin(), _ready.begin() + static_cast<std::ptrdiff_t>(_readyHead));
    _readyHead = 0;
}

void TimedTaskSchedule::_releaseWalked(std::size_t end)
{
    // A released task may stop the schedule from its destructor: the head
    // moves first, so a stop cancels only what is still ready, and a stop
    // empties the list, which ends the pass (the released storage lives on
    // in _stoppedDuringWalk until the walk is over).
    while (_readyHead < std::min(end, _ready.size())) {
        if (_readyHead + kFetchAhead < end && _readyHead + kFetchAhead < _ready.size()) {
            fetchIntoCache(_ready[_readyHead + kFetchAhead].task.get());
        }
        Entry& walked = _ready[_readyHead++];
        walked.task.reset();
    }
}

int64 TimedTaskSchedule::earliestDue() const
{
    if (_readyCount() != 0) return _ready[_readyHead].due;
    const Entry* earliest = _earliest();
    return earliest ? earliest->due : 0;
}

void TimedTaskSchedule::run(ScheduleIteration& iteration, ScheduleResult& result)
{
    const int64 now = iteration.now();
    // The iteration read its time before this pass's earlier schedules ran:
    // a task they added was stamped later. Only a clock read now that is
    // still earlier than the latest seen is a step back (the queue is sorted
    // again to follow one).
    if (now < _latestNow && time::nowMicroseconds() < _latestNow) _followClockStepBack(now);
    _latestNow = now;
    const int32 queued = size();
    if (queued == 0) return;
    if (_stats) _stats->queueLength.add(queued);

    uint64 selected = 0;
    if (_ready.empty() && !_inOrder.empty() && _inOrder.back().due <= now &&
        (_heap.empty() || _heap.front().due > now)) {
        // Every in-order entry is due and none in the heap: they are the ready
        // list as they stand, in the same order.
        selected = _inOrder.size();
        _inOrder.take_all_into(_ready);
    }
    if (const Entry* next = _earliest(); next && next->due <= now) _compactReady();
    for (const Entry* next = _earliest(); next && next->due <= now; next = _earliest()) {
        _ready.push_back(_takeEarliest());
        ++selected;
    }
    if (_stats) _stats->tasksSelected += selected;

    // Execution may add to the heap (periodic tasks) but never to the ready
    // list. The tasks a few entries ahead are fetched into the cache while
    // this one runs: a long list is far larger than the cache.
    std::size_t walked = _readyHead;
    _walking = true;
    while (walked < _ready.size()) {
        if (walked + kFetchAhead < _ready.size()) fetchIntoCache(_ready[walked + kFetchAhead].task.get());
        const std::shared_ptr<ITimedTask>& task = _ready[walked].task;
        ++walked;
        if (!task->isPending()) continue;
        _execute(task, now);
        ++result.executed;
        if (!iteration.hasBudgetLeft()) break;
    }
    _releaseWalked(walked);
    _walking = false;
    std::vector<Entry>().swap(_stoppedDuringWalk);
    if (_readyCount() == 0) {
        _ready.clear();
        _readyHead = 0;
        // The in-order storage the ready list took at the start goes back to
        // the queue, so the next burst does not grow a new one.
        _inOrder.reclaim_storage(_ready);
    }

    result.ready = static_cast<int32>(_readyCount());
    result.waiting = static_cast<int32>(_inOrder.size() + _heap.size());
    if (_readyCount() != 0) {
        result.nextDue = _ready[_readyHead].due;
    } else if (const Entry* next = _earliest()) {
        result.nextDue = next->due;
    } else {
        result.nextDue = ScheduleResult::kNothingDue;
    }
    closeScheduleRun(iteration, result, _stats.get());
}

} // namespace comm::schedule::task
