/*
 * Builds one timed task schedule per action type and sends each added task to the schedule at the
 * index of its action type. start checks every statistics object before it makes any schedule. It
 * then makes, starts and registers one schedule per slot, and records in _made the raw pointer of
 * each one it registered. Later adds use that pointer to reach the concrete schedule's
 * addSchedulable directly. stop clears those pointers before the base stop.
 */
#include "comm/schedule/task/TimedSchedule.h"

#include <new>
#include <utility>

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/task/TimedTaskSchedule.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

namespace {

// Looked up only when a line is logged: adding stays off the tag table.
const logging::LogTag& logTag()
{
    return logging::staticTag(logging::StaticTag::TimedSchedule);
}

} // namespace

int32 TimedSchedule::start()
{
    // Every slot is checked first, so a missing statistics object fails start before any schedule
    // exists.
    for (const auto& stats : _stats) {
        if (!stats) return QvError::eVerifyFailed;
    }
    for (const auto& stats : _stats) {
        std::shared_ptr<TimedTaskSchedule> schedule;
        try {
            schedule = std::make_shared<TimedTaskSchedule>(stats);
        } catch (const std::bad_alloc&) {
            return QvError::eNoMemory;
        }
        int32 code = schedule->start();
        if (!qvFailed(code)) code = addSchedule(schedule);
        if (qvFailed(code)) return code;
        // A pointer is recorded only when the last entry of schedules() is the schedule just
        // added; otherwise that place stays null and its tasks take the generic add.
        const std::size_t place = schedules().size() - 1;
        if (place < _made.size() && schedules()[place] == schedule) _made[place] = schedule.get();
    }
    return QvError::eNoError;
}

int32 TimedSchedule::stop()
{
    // The raw pointers go before the set stops, so no add made after stop reaches a schedule
    // directly.
    _made.fill(nullptr);
    return ScheduleSet::stop();
}

int32 TimedSchedule::add(std::shared_ptr<ITask> task)
{
    if (!task) return QvError::eNullPointer;
    if (task->category() != ITask::kTimedCategory) {
        logging::log(3, logTag(), u"add: unsupported task category %d", task->category());
        return QvError::eBadParameter;
    }
    return _addByActionType(std::move(task), false);
}

int32 TimedSchedule::addSchedulable(std::shared_ptr<ITask> task)
{
    return _addByActionType(std::move(task), true);
}

int32 TimedSchedule::_addByActionType(std::shared_ptr<ITask> task, bool schedulable)
{
    ITimedTask* timed = task->asTimedTask();
    // A task without a timed view gets -1, which as unsigned fails the bound below and leaves
    // eNotFound; type 2 with four schedules picks schedules()[2].
    const int32 type = timed ? timed->actionType() : -1;
    int32 code = QvError::eNotFound;
    if (static_cast<uint32>(type) < schedules().size()) {
        const auto place = static_cast<std::size_t>(type);
        TimedTaskSchedule* const made = place < _made.size() ? _made[place] : nullptr;
        // The direct call is used only while the recorded pointer is still the object schedules()
        // holds at that place.
        if (made && made == schedules()[place].get()) {
            code = schedulable ? made->addSchedulable(std::move(task), *timed) : made->add(std::move(task));
        } else {
            code = schedules()[place]->add(std::move(task));
        }
    }
    if (qvFailed(code)) logging::logResult(code, 3, logTag(), u"add: failed to add task with action type %d", type);
    return code;
}

} // namespace comm::schedule::task
