/*
 * Serves WPAD URL requests. runWpad answers from the cached URL while it is fresh; otherwise it
 * queues a JAcquireWpadUrlTask on the requester's scheduler and starts a JRunWpadTask on the pool
 * unless one is already running. The run thread reports through onUrlFound or onRunFailed, which
 * end the run and give the answer to every pending request. Each request later comes back through
 * onWpadUrl, onWpadFailed or onWpadTimeout, which remove it from the list and tell its requester.
 * The URL, its time, the pending list and the current run are shared between these threads under
 * _lock.
 */
#include "sockets/JInet/Interface/JWpadExecutor.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Interface/IWpadListener.h"
#include "sockets/JInet/Interface/JAcquireWpadUrlTask.h"
#include "sockets/JInet/Interface/JRunWpadTask.h"
#include "sockets/JInet/Interface/JWpadExecutorLink.h"
#include "sockets/JScheduler/ISchedulerClock.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kRunWpadFunction = u"sockets::jinet::JWpadExecutor::runWpad()";

} // namespace

// A null clock falls back to the system clock; the link is made here and is constructed with this
// executor.
JWpadExecutor::JWpadExecutor(std::shared_ptr<jscheduler::ISchedulerClock> clock)
    : _clock(clock ? std::move(clock) : jscheduler::ISchedulerClock::system()),
      _link(std::make_shared<JWpadExecutorLink>(*this)),
      _pool(u"wpad", 0, 1, 1)
{
}

JWpadExecutor::~JWpadExecutor()
{
    // Stopping the pool first lets any run in progress finish before the link is detached and the
    // members are destroyed.
    _pool.stop();
    _link->detach();
}

void JWpadExecutor::runWpad(jscheduler::IScheduler& scheduler, uint32 timeoutMs, IWpadListener& requester)
{
    QvCriticalSectionLock guard(_lock);
    // A fresh URL is answered at once with a copy, so the requester gets a stable string even if
    // it calls back into the executor.
    if (_isCacheFresh(_nowEpochSeconds())) {
        const QvString url(_url);
        requester.onWpadUrl(url);
        return;
    }

    const auto request = std::make_shared<JAcquireWpadUrlTask>(requester, _link);
    request->start(scheduler, timeoutMs);
    _pending.push_back(request);
    // A later request joins the run in progress: it is already in _pending, so that run's answer
    // reaches it too.
    if (_currentRun) {
        QvDebug::logMessage(0, kRunWpadFunction, nullptr, u"WPAD already running");
        return;
    }

    _currentRun = std::make_shared<JRunWpadTask>(*this);
    // _started becomes true as soon as a run is queued, even if the pool then refuses it.
    _started = true;
    const QvResult queued = _pool.addTask(_currentRun);
    // Only a stopping pool refuses: fail the waiting requests rather than leave
    // them to their time-outs.
    if (queued.failed()) onRunFailed(QvResult::errorReturned(queued, QV_LOCATION));
}

void JWpadExecutor::cancel(IWpadListener& requester)
{
    _removeRequest(requester, true);
}

void JWpadExecutor::getWpadState(bool& started, bool& found) const
{
    started = _started.load();
    found = _found.load();
}

void JWpadExecutor::onWpadUrl(IWpadListener& requester, const QvString& url)
{
    const std::shared_ptr<JAcquireWpadUrlTask> request = _removeRequest(requester, false);
    // The removed request is held here until the requester returns, which keeps it alive during
    // the callback.
    requester.onWpadUrl(url);
}

void JWpadExecutor::onWpadFailed(IWpadListener& requester, const QvResult& result)
{
    const std::shared_ptr<JAcquireWpadUrlTask> request = _removeRequest(requester, false);
    requester.onWpadFailed(result);
}

void JWpadExecutor::onWpadTimeout(IWpadListener& requester)
{
    // Cancelling withdraws the timed-out request from its scheduler; unlike the other deliveries,
    // the requester is then called under the lock.
    const std::shared_ptr<JAcquireWpadUrlTask> request = _removeRequest(requester, true);
    QvCriticalSectionLock guard(_lock);
    if (_url.getLength() == 0) {
        requester.onWpadTimeout();
    } else {
        const QvString url(_url);
        requester.onWpadUrl(url);
    }
}

void JWpadExecutor::onUrlFound(const QvString& url)
{
    QvCriticalSectionLock guard(_lock);
    // A run that found no URL must not replace the one remembered, nor count as
    // a find: its requesters learn of it as a failure on delivery.
    if (url.getLength() != 0) {
        _lastSuccessSeconds = _nowEpochSeconds();
        _url = url;
        _found = true;
    }
    _answerPendingRequests(url, QvResult(QvError::eNoError));
}

void JWpadExecutor::onRunFailed(const QvResult& result)
{
    QvCriticalSectionLock guard(_lock);
    _answerPendingRequests(QvString(), result);
}

std::shared_ptr<JAcquireWpadUrlTask> JWpadExecutor::_removeRequest(IWpadListener& requester, bool cancelling)
{
    QvCriticalSectionLock guard(_lock);
    const auto found = std::find_if(_pending.begin(), _pending.end(), [&requester](const auto& request) {
        // Matches by address, so a requester with two pending requests loses only the earlier one
        // on each call.
        return &request->getRequester() == &requester;
    });
    if (found == _pending.end()) return nullptr;
    std::shared_ptr<JAcquireWpadUrlTask> request = std::move(*found);
    _pending.erase(found);
    if (cancelling) request->cancel();
    return request;
}

void JWpadExecutor::_answerPendingRequests(const QvString& url, const QvResult& result)
{
    // Clearing the run first lets the next runWpad that misses the cache start a new discovery.
    _currentRun.reset();
    // The list stays: each request leaves it when its delivery reaches the executor.
    for (const std::shared_ptr<JAcquireWpadUrlTask>& request : _pending) request->setAnswer(url, result);
}

uint64 JWpadExecutor::_nowEpochSeconds() const
{
    // Integer division truncates: 1999 ms after the epoch counts as second 1.
    return _clock->getEpochMilliseconds() / 1000;
}

// With a success at second 100000, now = 121600 gives a difference of 21600 and is still fresh,
// while 121601 is stale; a zero success time means nothing has been found yet.
bool JWpadExecutor::_isCacheFresh(uint64 nowSeconds) const
{
    // Unsigned: a clock set back before the last success makes the URL stale.
    return _url.getLength() != 0 && _lastSuccessSeconds != 0 && nowSeconds - _lastSuccessSeconds <= kUrlLifetimeSeconds;
}

} // namespace sockets::jinet
