/*
 * The task is wrapped in a schedule message and posted to the target queue through the current
 * queues provider. Notify runs this and, having no code to return, only logs a failure.
 */
#include "comm/schedule/queues/EnqueueTaskNotifiable.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/logging/SimpleTag.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/schedule/service/ScheduleMessage.h"
#include "comm/thread/SuccessCode.h"

namespace comm::schedule::queues {

int32 EnqueueTaskNotifiable::enqueue()
{
    // The task is held weakly, so a task already destroyed is skipped and counts as success.
    const std::shared_ptr<task::ITask> task = _task.lock();
    if (!task) return QvError::eNoError;
    std::shared_ptr<comm::queues::SharedQueuesProvider> provider;
    const int32 code = comm::queues::QueuesProviderFactory::currentProvider(provider);
    if (qvFailed(code)) return code;
    auto message = collect::makeSharedNoThrow<service::ScheduleMessage>(task);
    // An empty message means it could not be made, reported as eNoMemory.
    if (!message) return QvError::eNoMemory;
    return comm::thread::successAs2000(provider->postMessage(_targetId, std::move(message)));
}

void EnqueueTaskNotifiable::notify()
{
    // The tag is built once, on the first notify.
    static const logging::SimpleTag tag(u"EnqueueTaskNotifiable::");
    const int32 code = enqueue();
    if (qvFailed(code)) logging::logResult(code, 3, tag, u"notify: failed to enqueue the scheduling task");
}

} // namespace comm::schedule::queues
