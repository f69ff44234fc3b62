/*
 * Bridges a pool thread and the scheduler loop. run does the blocking work, stores its result
 * under a mutex, then fires the trigger. The scheduler thread later reads that result through
 * getWorkResult.
 */
#include "sockets/JScheduler/JInterThreadTask.h"

namespace sockets::jscheduler {

JInterThreadTask::JInterThreadTask()
    : QvTask(u"JInterThreadTask", 0), JTriggeredTaskBase(u"JInterThreadTaskTrigger", true),
      _workResult(QvError::eIncomplete)
{
}

void JInterThreadTask::run(QvResult& result, QvThread&)
{
    result = doWork();
    {
        // The lock keeps a reader on the scheduler thread from seeing a result that is only half
        // written.
        std::lock_guard guard(_resultLock);
        _workResult = result;
    }
    // The trigger fires only after the result is stored, so the triggered run always sees the
    // final result.
    fire();
}

QvResult JInterThreadTask::getWorkResult() const
{
    std::lock_guard guard(_resultLock);
    return _workResult;
}

} // namespace sockets::jscheduler
