/*
 * Times the wrapped stage with the given clock. The start time is set on start and reset after
 * each progress report, so on success the listener hears how long the last step took.
 */
#include "sockets/JScheduler/Stages/JPingStageInterceptor.h"

namespace sockets::jinet {

JPingStageInterceptor::JPingStageInterceptor(IPingTimeListener* listener,
                                             std::shared_ptr<jscheduler::ISchedulerClock> clock)
    : _listener(listener), _clock(clock ? std::move(clock) : jscheduler::ISchedulerClock::system())
{
}

void JPingStageInterceptor::start(jscheduler::IScheduler& scheduler)
{
    _startTime = _clock->getEpochMilliseconds();
    JStageInterceptorBase::start(scheduler);
}

void JPingStageInterceptor::stageProgress()
{
    reportProgress();
    _startTime = _clock->getEpochMilliseconds();
}

void JPingStageInterceptor::stageComplete()
{
    const uint64 now = _clock->getEpochMilliseconds();
    // The wall clock may have been set back meanwhile.
    const uint64 elapsedMs = now > _startTime ? now - _startTime : 0;
    // Failures and time-outs are not overridden here, so they pass on with no ping time reported.
    if (_listener != nullptr) _listener->onPingTime(1, elapsedMs);
    reportComplete();
}

} // namespace sockets::jinet
