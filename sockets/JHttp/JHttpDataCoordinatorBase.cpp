/*
 * Runs two stages in turn under one timer: a head stage at index 0 and a body stage at index 1.
 * The constructor passes the head stage's response on to the body stage, and the body stage's
 * response and trailers on to this object. _running guards the stage callbacks, so stage events
 * that come after an end or a cancel are ignored.
 */
#include "sockets/JHttp/JHttpDataCoordinatorBase.h"

#include "sockets/JHttp/JHttpCoordinatorBase.h"
#include "sockets/JHttp/JHttpPreDataStageBase.h"
#include "sockets/JHttp/JHttpStageReadBodyBase.h"

namespace sockets::jhttp {

JHttpDataCoordinatorBase::JHttpDataCoordinatorBase(std::shared_ptr<JHttpPreDataStageBase> headStage,
                                                   JHttpCoordinatorBase& inner,
                                                   std::shared_ptr<JHttpStageReadBodyBase> bodyStage, bool keepBudget)
    : _headStage(std::move(headStage)), _inner(inner), _bodyStage(std::move(bodyStage)), _keepBudget(keepBudget)
{
    _headStage->setResponseListener(_bodyStage.get());
    _bodyStage->setResponseListener(this);
    _bodyStage->setTrailerListener(this);
    _headStage->setHost(this);
    _bodyStage->setHost(this);
}

JHttpDataCoordinatorBase::~JHttpDataCoordinatorBase()
{
    // Hosts are cleared so that the stages keep no pointer to this object once it is gone.
    _headStage->setHost(nullptr);
    _bodyStage->setHost(nullptr);
}

void JHttpDataCoordinatorBase::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _scheduler = &scheduler;
    cancelTimeout();
    startTimeout(scheduler, budgetMs);
    _running = true;
    // Every run starts again at the head stage.
    _stageIndex = 0;
    _headStage->start(scheduler);
}

void JHttpDataCoordinatorBase::_end()
{
    cancelTimeout();
    _running = false;
}

void JHttpDataCoordinatorBase::stageComplete()
{
    if (!_running) return;
    if (_stageIndex == 0) {
        // With keepBudget the timer keeps running through the body stage; without it the body runs
        // with no budget.
        if (!_keepBudget) cancelTimeout();
        _stageIndex = 1;
        _bodyStage->start(*_scheduler);
        return;
    }
    // The body stage completing ends the run.
    _end();
    onSuccess();
}

void JHttpDataCoordinatorBase::stageFailed(const QvResult& result)
{
    if (!_running) return;
    _end();
    onFailure(result);
}

void JHttpDataCoordinatorBase::stageTimedOut()
{
    if (!_running) return;
    _end();
    onTimedOut();
}

int32 JHttpDataCoordinatorBase::getRemainingMs()
{
    return getDeadline().getRemainingMs();
}

void JHttpDataCoordinatorBase::getProgress(uint32& index, uint32& count)
{
    index = _stageIndex;
    count = 2;
}

void JHttpDataCoordinatorBase::handleTimeout()
{
    // The running stage is cancelled; onTimedOut is called even when no stage was running.
    if (_running) {
        _running = false;
        if (_stageIndex == 0) _headStage->cancel();
        else _bodyStage->cancel();
    }
    onTimedOut();
}

void JHttpDataCoordinatorBase::onTrailers(const JHttpHeaderList& trailers)
{
    // Trailers are added to the response headers after those of the head.
    for (const auto& [name, value] : trailers) _response.addHeader(name, value);
}

void JHttpDataCoordinatorBase::cancel()
{
    cancelTimeout();
    if (_running) {
        _running = false;
        if (_stageIndex == 0) _headStage->cancel();
        else _bodyStage->cancel();
    }
    _response.setBody(nullptr);
}

void JHttpDataCoordinatorBase::reset()
{
    _response.setBody(nullptr);
    // Drops every body reference: this response's, the inner coordinator's and the body stage's
    // socket.
    _inner.releaseBody();
    _bodyStage->releaseSocket();
}

JHttpRequest& JHttpDataCoordinatorBase::getRequest()
{
    return _inner.request();
}

void JHttpDataCoordinatorBase::setConnectManager(std::shared_ptr<jscheduler::ISocketConnectManager> manager)
{
    // The inner coordinator gets a copy, and the body stage then takes the moved manager.
    _inner.setConnectManager(manager);
    _bodyStage->setConnectManager(std::move(manager));
}

void JHttpDataCoordinatorBase::setPolicy(std::shared_ptr<IHttpPolicy> policy)
{
    _inner.setPolicy(std::move(policy));
}

} // namespace sockets::jhttp
