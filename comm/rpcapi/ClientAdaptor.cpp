/*
 * Turns one blocking RPC call into a post to an asynchronous agent followed by a wait. invoke
 * holds _lock, checks the state and size limits, posts the request, then waits on _signal until
 * _outcome changes. receiveResponse or tryReceiveResponse set the outcome, but only for the
 * request id the agent reported through setRequestId. cancel, close and dissociate set it through
 * _wake. The state moves from kCreated through init to kReady, to kWaiting during a call and back.
 * close may set kClosed, and dissociate sets kDissociated and drops the agent. _state, _outcome
 * and _response are guarded by _lock; _requestId and _stream are atomic.
 */
#include "comm/rpcapi/ClientAdaptor.h"

#include <chrono>

#include "comm/logging/Log.h"
#include "comm/routing/rpc/RpcMessage.h"
#include "comm/rpcapi/RpcLimits.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

namespace comm::rpcapi {

namespace {

constexpr int32 kTagLimit = 64;

QvString clientTag(int32 neighbourId, int32 clientId)
{
    QvString text;
    // The tag is cut to at most kTagLimit characters.
    text.formatLimited(kTagLimit, u"rpcapi::ClientAdaptor(%d:%d)::", neighbourId, clientId);
    return text;
}

} // namespace

using comm::logging::log;

ClientAdaptor::ClientAdaptor(int32 clientId, int32 neighbourId, IRpcAgent* agent)
    : _clientId(clientId),
      _neighbourId(neighbourId),
      _agent(agent),
      _lock(u"RpcClientAdaptor"),
      _tag(agent != nullptr ? agent->getSessionId() : 0, clientTag(neighbourId, clientId))
{
}

// Destruction dissociates the client from its agent unless that has already happened.
ClientAdaptor::~ClientAdaptor() { dissociate(); }

int32 ClientAdaptor::getClientId(int32& out) const
{
    out = _clientId;
    return QvError::eNoError;
}

int32 ClientAdaptor::getNeighborId(int32& out) const
{
    out = _neighbourId;
    return QvError::eNoError;
}

int32 ClientAdaptor::getState(int32& out)
{
    QvMutexLock held(_lock);
    out = _state;
    return QvError::eNoError;
}

int32 ClientAdaptor::init()
{
    QvMutexLock held(_lock);
    // init succeeds only once, from kCreated; any later call fails.
    if (_state != kCreated) return QvError::ePreconditionFailed;
    if (_agent == nullptr) return QvError::eNullPointer;
    _state = kReady;
    return QvError::eNoError;
}

int32 ClientAdaptor::_checkLimits(const RpcCallRequest& request)
{
    const int64 size = request.size();
    // Going over the hard limit refuses the request, while going over the soft limit only logs.
    if (size > kHardSizeLimit) {
        log(3, _tag, u"_checkLimits: dropping request %s:%s with size %d over the hard-limit %d",
            request.service().getText(), request.procedure().getText(), static_cast<int32>(size),
            static_cast<int32>(kHardSizeLimit));
        return QvError::eTooMany;
    }
    if (size > kSoftSizeLimit) {
        log(2, _tag, u"_checkLimits: request %s:%s with size %d is over soft-limit %d", request.service().getText(),
            request.procedure().getText(), static_cast<int32>(size), static_cast<int32>(kSoftSizeLimit));
    }
    return QvError::eNoError;
}

QvResult ClientAdaptor::_waitForOutcome(uint32 timeoutMs)
{
    // Wake-ups may be spurious: the wait loops on the outcome against its deadline.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (_outcome == kPending) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return QvResult(QvError::eTimeout);
        // A timed-out wait counts as such even when a response came before the
        // lock was retaken.
        const QvResult waited = _signal.waitWithMutex(_lock, static_cast<uint32>(left));
        if (waited.failed()) return waited;
    }
    return QvResult(QvError::eNoError);
}

int32 ClientAdaptor::invoke(const RpcCallRequestPtr& request, RpcResponsePtr& response)
{
    QvMutexLock held(_lock);
    if (_state != kReady) return QvError::ePreconditionFailed;
    if (!request) return QvError::eNullPointer;
    const int32 limits = _checkLimits(*request);
    if (limits != QvError::eNoError) return limits;

    response.reset();
    // The previous call's response is cleared. _requestId stays 0 until the agent calls
    // setRequestId, and until then _takeResponse drops every response.
    _response.reset();
    _outcome = kPending;
    _requestId.store(0);
    const int32 posted = _agent->postRequest(this, request);
    if (qvFailed(posted)) {
        log(3, _tag, u"invoke: failed to post new request %s:%s", request->service().getText(),
            request->procedure().getText());
        return posted;
    }

    // Only now may a response, cancel or close take effect, since _wake and _takeResponse act only
    // in kWaiting.
    _state = kWaiting;
    // The timeout is in seconds and is clamped to the largest int32 count of milliseconds.
    // Example: 100 gives a wait of 100000 ms. A negative timeout becomes 0, which times out at
    // once unless an outcome is already set.
    const int64 timeoutMs = std::max<int64>(request->timeout(), 0) * 1000;
    const QvResult waited = _waitForOutcome(static_cast<uint32>(std::min<int64>(timeoutMs, 0x7FFFFFFF)));
    // A response that came after the time-out, before the lock was retaken, is too late.
    if (waited.getCode() == QvError::eTimeout) _outcome = kTimedOut;

    int32 result = QvError::eUnexpected;
    switch (_outcome) {
    case kResponded:
        response = _response;
        // A response counts as delivered even when its transport status is not of the answered
        // class; the result is then that status code.
        result = rpcStatusClass(_response->transportStatus().getCode()) == kCallAnswered
                     ? QvError::eNoError
                     : _response->transportStatus().getCode();
        break;
    case kTimedOut: result = QvError::eTimeout; break;
    case kCancelled: result = QvError::eUserCanceled; break;
    case kEnded: result = QvError::eEnd; break;
    // A wait that failed while the outcome was still pending ends the call with eUnexpected.
    default:
        if (waited.failed())
            log(3, _tag, u"invoke: encountered an unexpected error while waiting for response to %s:%s",
                request->service().getText(), request->procedure().getText());
        break;
    }

    // The agent is told to drop the request after every outcome. The agent pointer is null if
    // dissociate ran during the wait.
    if (_agent != nullptr) _agent->cancelRequest(_neighbourId, _clientId);
    // close or dissociate during the wait changed the state, and that state is kept.
    if (_state == kWaiting) _state = kReady;
    _requestId.store(0);
    _response.reset();
    return result;
}

void ClientAdaptor::_wake(Outcome outcome)
{
    // Outside a call this does nothing, so cancel when idle still answers eNoError.
    if (_state != kWaiting) return;
    if (_agent != nullptr) _agent->cancelRequest(_neighbourId, _clientId);
    _outcome = outcome;
    // Any response already taken is dropped, and the waiter sees only the new outcome.
    _response.reset();
    _signal.signal();
}

int32 ClientAdaptor::cancel()
{
    QvMutexLock held(_lock);
    _wake(kCancelled);
    return QvError::eNoError;
}

int32 ClientAdaptor::getStream() { return _stream.load(); }

void ClientAdaptor::setStream(int32 stream) { _stream.store(stream); }

void ClientAdaptor::setRequestId(int32 requestId) { _requestId.store(requestId); }

int32 ClientAdaptor::_takeResponse(const comm::routing::rpc::RpcMessagePtr& request, const RpcResponsePtr& response)
{
    // A null response is refused without counting it as dropped.
    if (!response) return QvError::eBadStatus;
    const int32 answered = request ? request->getMessageId() : 0;
    const int32 inProgress = _state == kWaiting ? _requestId.load() : 0;
    // Only the response to the call in progress is kept. Any other response, including one for
    // request 0, is counted in _droppedResponses.
    if (answered == 0 || answered != inProgress) {
        ++_droppedResponses;
        log(2, _tag, u"receiveResponse: dropping the response to request %d - the call in progress is request %d",
            answered, inProgress);
        return QvError::eBadStatus;
    }
    _outcome = kResponded;
    _response = response;
    return QvError::eNoError;
}

// The signal comes after the lock is let go, so that the woken caller does not
// wait for the lock again. Nothing is missed: the caller counts itself in as
// the condition's waiter before it lets go of the lock, and reads the outcome
// under the lock before it waits; a wake-up that finds the call already over is
// a spurious one for the next call, whose wait loops on its own outcome.
int32 ClientAdaptor::receiveResponse(const comm::routing::rpc::RpcMessagePtr& request, const RpcResponsePtr& response)
{
    int32 taken = QvError::eBadStatus;
    {
        QvMutexLock held(_lock);
        taken = _takeResponse(request, response);
    }
    if (taken == QvError::eNoError) _signal.signal();
    return taken;
}

bool ClientAdaptor::tryReceiveResponse(const comm::routing::rpc::RpcMessagePtr& request,
                                       const RpcResponsePtr& response)
{
    // The lock's own holder is in the middle of a call on this client.
    if (_lock.isOwnedByCurrentThread()) return false;
    const int32 locked = _lock.tryLock().getCode();
    // An abandoned lock is still taken, since tryLock has then acquired it. false tells the caller
    // that nothing was delivered; true means the response was taken or dropped.
    if (locked != QvError::eNoError && locked != QvThreadError::eWaitAbandoned) return false;
    const int32 taken = _takeResponse(request, response);
    _lock.unlock();
    if (taken == QvError::eNoError) _signal.signal();
    return true;
}

void ClientAdaptor::close(bool markClosed)
{
    QvMutexLock held(_lock);
    _wake(kEnded);
    // With markClosed false, only the call in progress is woken. States ordered at or after
    // kClosed are left as they are.
    if (markClosed && _state < kClosed) _state = kClosed;
}

int32 ClientAdaptor::dissociate()
{
    IRpcAgent* agent = nullptr;
    {
        QvMutexLock held(_lock);
        // Repeated calls, including the one from the destructor, do nothing once dissociated.
        if (_state == kDissociated) return QvError::eNoError;
        _wake(kEnded);
        // The agent is taken out under the lock but is called after the lock is released. Any
        // later invoke then fails its state check.
        agent = _agent;
        _agent = nullptr;
        _state = kDissociated;
    }
    if (agent == nullptr) return QvError::eNoError;
    const int32 code = agent->dissociateClient(_neighbourId, _clientId);
    if (qvFailed(code)) comm::logging::logResult(code, 3, _tag, u"dissociate: failed to teardown cleanly");
    return code;
}

} // namespace comm::rpcapi
