/*
 * Routes a task's finish and endRun to its director's private handlers and reads the director's
 * deadline for the remaining budget.
 */
#include "sockets/JScheduler/JParallelTaskBase.h"

#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jscheduler {

void JParallelTaskBase::finish()
{
    if (_director != nullptr) _director->_taskFinished(this);
}

void JParallelTaskBase::endRun()
{
    if (_director != nullptr) _director->_taskEndedRun(this);
}

int32 JParallelTaskBase::getRemainingMs() const
{
    // A task without a director has no budget.
    if (_director == nullptr) return 0;
    const QvDeadline& deadline = _director->getDeadline();
    return deadline.isExpired() ? 0 : deadline.getRemainingMs();
}

void JParallelTaskBase::startAndFinish(IScheduler&)
{
    runWork();
    // finish comes last because the director may release the task there.
    finish();
}

} // namespace sockets::jscheduler
