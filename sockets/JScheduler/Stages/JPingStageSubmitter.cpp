/*
 * Wraps each submitted stage in a ping interceptor that shares the submitter's listener and clock;
 * the description is ignored.
 */
#include "sockets/JScheduler/Stages/JPingStageSubmitter.h"

#include "sockets/JScheduler/Stages/JPingStageInterceptor.h"

namespace sockets::jinet {

JPingStageSubmitter::JPingStageSubmitter(jscheduler::JStageDirector& director, IPingTimeListener* listener,
                                         std::shared_ptr<jscheduler::ISchedulerClock> clock)
    : _director(director), _listener(listener), _clock(std::move(clock))
{
}

void JPingStageSubmitter::submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar*)
{
    // A null clock passes through unchanged, and each interceptor falls back to the system clock
    // on its own.
    auto interceptor = std::make_shared<JPingStageInterceptor>(_listener, _clock);
    interceptor->setInner(std::move(stage));
    _director.addStage(std::move(interceptor));
}

} // namespace sockets::jinet
