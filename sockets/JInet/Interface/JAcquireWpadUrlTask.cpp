/*
 * Carries one requester's WPAD answer from the discovery's pool thread to the requester's
 * scheduler thread. setAnswer stores the answer under _answerLock and fires the trigger. run then
 * reports it through the executor link, while handleTimeout reports a time-out instead, and each
 * path withdraws the other.
 */
#include "sockets/JInet/Interface/JAcquireWpadUrlTask.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/JWpadExecutorLink.h"
#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jinet {

JAcquireWpadUrlTask::JAcquireWpadUrlTask(IWpadListener& requester, std::shared_ptr<JWpadExecutorLink> executor)
    : JTriggeredTaskBase(u"acqWpadUrl", true),
      _requester(requester),
      _executor(std::move(executor)),
      _result(QvError::eNoError)
{
}

void JAcquireWpadUrlTask::start(jscheduler::IScheduler& scheduler, uint32 timeoutMs)
{
    startTimeout(scheduler, timeoutMs);
    scheduler.addTriggeredTask(shared_from_this(), getTrigger());
}

void JAcquireWpadUrlTask::setAnswer(const QvString& url, const QvResult& result)
{
    {
        std::lock_guard guard(_answerLock);
        _url = url;
        _result = result;
    }
    fire();
}

void JAcquireWpadUrlTask::cancel()
{
    // The task is taken off the scheduler only when getScheduler gives one; cancelTimeout runs
    // either way.
    jscheduler::IScheduler* const scheduler = getScheduler();
    cancelTimeout();
    if (scheduler != nullptr) scheduler->removeTask(shared_from_this());
}

void JAcquireWpadUrlTask::run(jscheduler::IScheduler&)
{
    // Stopping the time-out first means no time-out is reported for this request once delivery has
    // begun.
    cancelTimeout();
    QvString url;
    QvResult result;
    {
        std::lock_guard guard(_answerLock);
        url = _url;
        result = _result;
    }
    // A success with an empty URL becomes eNotFound, because requesters are only ever handed a
    // non-empty URL.
    if (result.getCode() == QvError::eNoError && url.getLength() == 0) {
        result = QvResult(QvError::eNotFound, kSuccessWithoutUrlText);
    }
    _executor->reach([&](IWpadUrlListener& executor) {
        if (result.getCode() == QvError::eNoError) {
            executor.onWpadUrl(_requester, url);
        } else {
            executor.onWpadFailed(_requester, result);
        }
    });
}

void JAcquireWpadUrlTask::handleTimeout()
{
    // The executor drops its own reference to this request on the way.
    const std::shared_ptr<JAcquireWpadUrlTask> self = shared_from_this();
    const bool reached =
        _executor->reach([this](IWpadUrlListener& executor) { executor.onWpadTimeout(_requester); });
    // Without its executor nobody else withdraws the triggered part.
    if (!reached) cancel();
}

} // namespace sockets::jinet
