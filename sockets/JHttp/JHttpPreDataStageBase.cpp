/*
 * Bridges a wrapped coordinator to a stage host: start hands the host's remaining time to the
 * coordinator as its budget, and the coordinator's outcome comes back through the IHttpListener
 * methods, which forward the head and then report to the host unless the stage was cancelled.
 */
#include "sockets/JHttp/JHttpPreDataStageBase.h"

#include "sockets/JHttp/JHttpCoordinatorBase.h"
#include "sockets/JScheduler/Stages/IStageHost.h"

namespace sockets::jhttp {

namespace {

// The whole budget when the host has none to tell (-1: infinite).
constexpr uint32 kUnboundedMs = 0x7fffffff;

} // namespace

JHttpPreDataStageBase::JHttpPreDataStageBase(JHttpCoordinatorBase& coordinator) : _coordinator(coordinator)
{
    _coordinator.setListener(this);
}

void JHttpPreDataStageBase::start(jscheduler::IScheduler& scheduler)
{
    _cancelled = false;
    reportProgress();
    const int32 remaining = getHost() != nullptr ? getHost()->getRemainingMs() : -1;
    // A host with 1500 ms left gives 1500; a host answering -1, or no host, gives kUnboundedMs.
    _coordinator.start(scheduler, remaining < 0 ? kUnboundedMs : static_cast<uint32>(remaining));
}

void JHttpPreDataStageBase::cancel()
{
    _cancelled = true;
    _coordinator.cancel();
}

void JHttpPreDataStageBase::onComplete(JHttpResponse& response)
{
    if (_responseListener != nullptr) _responseListener->onResponse(response);
    // The response listener hears the head even after cancel; only the host report is held back.
    if (!_cancelled) reportComplete();
}

void JHttpPreDataStageBase::onFailed(const QvResult& result, JHttpResponse& response)
{
    if (_responseListener != nullptr) _responseListener->onResponse(response);
    if (!_cancelled) reportFailure(result);
}

} // namespace sockets::jhttp
