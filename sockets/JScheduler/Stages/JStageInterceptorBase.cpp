/*
 * Links one inner stage to the interceptor's own host. setInner sets the host links, start and
 * cancel pass inward, and the time and progress questions pass outward.
 */
#include "sockets/JScheduler/Stages/JStageInterceptorBase.h"

namespace sockets::jscheduler {

void JStageInterceptorBase::setInner(std::shared_ptr<IStage> inner)
{
    // The old inner stage is detached first, so its later reports no longer arrive here.
    if (_inner) _inner->setHost(nullptr);
    _inner = std::move(inner);
    if (_inner) _inner->setHost(this);
}

void JStageInterceptorBase::start(IScheduler& scheduler)
{
    if (_inner) {
        _inner->start(scheduler);
    } else {
        // With no inner stage, start fails through the interceptor's own report, which reaches its
        // host before start returns.
        reportFailure(QvResult::makeError(QvError::eNotInitialized, u"No stage to run", QV_LOCATION));
    }
}

void JStageInterceptorBase::cancel()
{
    if (_inner) _inner->cancel();
}

int32 JStageInterceptorBase::getRemainingMs()
{
    return getHost() != nullptr ? getHost()->getRemainingMs() : 0;
}

void JStageInterceptorBase::getProgress(uint32& index, uint32& count)
{
    if (getHost() != nullptr) {
        getHost()->getProgress(index, count);
    } else {
        index = 0;
        count = 0;
    }
}

} // namespace sockets::jscheduler
