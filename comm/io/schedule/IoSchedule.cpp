/*
 * Routes io tasks to four stage schedules held in an array indexed by IoStage, and builds that
 * set. The builder checks its inputs, makes the read, push, pull and write schedules and starts
 * each one. It then wraps them in an IoSchedule and starts it, which adds each stage schedule to
 * the set in stage order.
 */
#include "comm/io/schedule/IoSchedule.h"

#include <new>
#include <utility>

#include "comm/io/schedule/DeviceSchedule.h"
#include "comm/io/schedule/PullSchedule.h"
#include "comm/io/schedule/PushSchedule.h"
#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

int32 IoSchedule::start()
{
    for (const auto& stage : _stages) {
        const int32 code = addSchedule(stage);
        // The first failure stops the loop, and stages added before it stay in the set.
        if (qvFailed(code)) return code;
    }
    return QvError::eNoError;
}

int32 IoSchedule::add(std::shared_ptr<comm::schedule::task::ITask> task)
{
    if (!task) return QvError::eNullPointer;
    const auto ioTask = std::dynamic_pointer_cast<IIoTask>(task);
    if (task->category() != comm::schedule::task::ITask::kIoCategory || !ioTask) return QvError::eVerifyFailed;
    const int32 stage = ioTask->stage();
    if (stage < kReadStage || stage > kWriteStage) {
        // Refused, so that the scheduler neither counts nor keeps a task no stage holds.
        logging::log(3, logging::staticTag(logging::StaticTag::IoSchedule), u"add: unknown io stage: %d", stage);
        return QvError::eVerifyFailed;
    }
    // The range check above makes the stage a valid index, since the array holds the stages in
    // IoStage order from 0 to 3.
    return _stages[static_cast<std::size_t>(stage)]->add(std::move(task));
}

int32 IoScheduleBuilder::build(std::shared_ptr<IoSchedule>& out) const
{
    // Statistics are checked first, so with neither statistics nor policies the answer is
    // eVerifyFailed.
    if (!readStats || !writeStats || !pushStats || !pullStats) return QvError::eVerifyFailed;
    if (!readPolicy || !writePolicy) return QvError::ePreconditionFailed;
    IoSchedule::StageSchedules stages;
    try {
        stages[kReadStage] = std::make_shared<ReadSchedule>(readPolicy, readStats);
        stages[kPushStage] = std::make_shared<PushSchedule>(pushStats);
        stages[kPullStage] =
            std::make_shared<PullSchedule>(std::make_shared<PullPolicy>(pullStats, PullPolicy::kDefaultLimit), pullStats);
        stages[kWriteStage] = std::make_shared<WriteSchedule>(writePolicy, writeStats);
        for (const auto& stage : stages) {
            const int32 code = stage->start();
            if (qvFailed(code)) return code;
        }
        auto schedule = std::make_shared<IoSchedule>(stages);
        const int32 code = schedule->start();
        if (qvFailed(code)) return code;
        // out is only assigned after every start succeeded; any earlier return or a caught
        // allocation failure leaves it untouched.
        out = std::move(schedule);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace comm::io::schedule
