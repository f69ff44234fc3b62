/*
 * Sends every end of a read stage through _beginEnd, which lets only the first report pass and
 * stops the idle timer. start clears the finished mark and arms the timer again, and onSocketReady
 * registers for readiness before the first read.
 */
#include "sockets/JHttp/JHttpStageReadBase.h"

#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jhttp {

void JHttpStageReadBase::start(jscheduler::IScheduler& scheduler)
{
    _finished = false;
    if (_idleTimeoutMs != 0) startTimeout(scheduler, _idleTimeoutMs);
    JReadingStageBase::start(scheduler);
}

void JHttpStageReadBase::restartIdleTimeout()
{
    // Skipped when no time-out is set or the stage has no scheduler.
    if (_idleTimeoutMs == 0 || stageScheduler() == nullptr) return;
    cancelTimeout();
    startTimeout(*stageScheduler(), _idleTimeoutMs);
}

void JHttpStageReadBase::cancel()
{
    // Marking the stage finished first means any report arriving after cancel is dropped.
    _finished = true;
    cancelTimeout();
    JReadingStageBase::cancel();
}

bool JHttpStageReadBase::_beginEnd()
{
    if (_finished) return false;
    _finished = true;
    // Stopping the timer here keeps a late time-out from reporting a second end.
    cancelTimeout();
    return true;
}

void JHttpStageReadBase::reportComplete()
{
    if (_beginEnd()) JReadingStageBase::reportComplete();
}

void JHttpStageReadBase::reportFailure(const QvResult& result)
{
    if (_beginEnd()) JReadingStageBase::reportFailure(result);
}

void JHttpStageReadBase::reportTimeout()
{
    if (_beginEnd()) JReadingStageBase::reportTimeout();
}

void JHttpStageReadBase::onSocketReady()
{
    restartIdleTimeout();
    const QvResult registered = watchForReading();
    if (registered.failed()) {
        reportFailure(JHttpUtil::httpFailure(registered, u"Failed to register socket for read monitoring"));
        return;
    }
    readAvailable();
}

} // namespace sockets::jhttp
