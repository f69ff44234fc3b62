/*
 * Forwards each report to the host set through setHost; with no host set, the report is dropped
 * without notice.
 */
#include "sockets/JScheduler/Stages/JStageBase.h"

#include "sockets/JScheduler/Stages/IStageHost.h"

namespace sockets::jscheduler {

void JStageBase::reportProgress()
{
    if (_host != nullptr) _host->stageProgress();
}

void JStageBase::reportComplete()
{
    if (_host != nullptr) _host->stageComplete();
}

void JStageBase::reportFailure(const QvResult& result)
{
    if (_host != nullptr) _host->stageFailed(result);
}

void JStageBase::reportTimeout()
{
    if (_host != nullptr) _host->stageTimedOut();
}

} // namespace sockets::jscheduler
