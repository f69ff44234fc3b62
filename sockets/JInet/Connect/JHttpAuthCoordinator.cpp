/*
 * Drives an HTTP exchange with proxy authentication as a chain of legs run by the base's stage
 * director. start either runs a plain send/receive leg or asks an auth session for the first
 * authorization. onAuthorization rebuilds the leg: it drains or reconnects if needed, then sends
 * again. onSuccess routes each answer: a 200 completes, after an optional drain of its body; a 407
 * goes to _handleChallenge, which passes the matching challenge back to the session; anything else
 * fails. Every exit path cancels the running session first, so the session never reports into a
 * finished exchange.
 */
#include "sockets/JInet/Connect/JHttpAuthCoordinator.h"

#include <new>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/JHttpChallengeList.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpStageDiscardResponseBody.h"
#include "sockets/JInet/Auth/IAuthFactory.h"
#include "sockets/JInet/Auth/IAuthSession.h"
#include "sockets/JInet/Connect/JDirectReconnectorStage.h"

namespace sockets::jinet {

namespace {

constexpr int32 kProxyAuthenticationRequired = 407;
constexpr int32 kOk = 200;

// The announced body length when it is a positive number, else 0.
int32 positiveContentLength(jhttp::JHttpResponse& response)
{
    int32 length = 0;
    if (jhttp::JHttpHeaderInterpreter(response.headers()).getContentLength(length).failed()) return 0;
    return length > 0 ? length : 0;
}

bool announcesClose(jhttp::JHttpResponse& response)
{
    const jhttp::JHttpHeaderInterpreter headers(response.headers());
    QvString value;
    // The whole header value is compared with "close", ignoring case. A list such as "keep-alive,
    // close" does not match.
    for (const QvChar* name : {u"Connection", u"Proxy-Connection"}) {
        if (headers.get(name, value) && value.compareNoCase(u"close").getCode() == QvStatus::eEqualTo) return true;
    }
    return false;
}

std::shared_ptr<jhttp::JHttpStageDiscardResponseBody> makeDiscardStage(
    int32 length, const std::shared_ptr<jscheduler::ISocketConnectManager>& manager)
{
    // The nothrow allocation returns null instead of throwing; callers turn that into eNoMemory.
    std::shared_ptr<jhttp::JHttpStageDiscardResponseBody> discard(new (std::nothrow)
                                                                      jhttp::JHttpStageDiscardResponseBody);
    if (!discard) return nullptr;
    discard->setMaxDiscard(static_cast<uint32>(length));
    discard->setConnectManager(manager);
    return discard;
}

} // namespace

JHttpAuthCoordinator::~JHttpAuthCoordinator()
{
    // The session is cancelled so it never calls back into a destroyed coordinator.
    _cancelSession();
}

void JHttpAuthCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _startBudget(scheduler, budgetMs);
    _drained = false;
    _scheduler = &scheduler;
    // Any session of an earlier run is cancelled before it is dropped, so it cannot report into
    // this run.
    _cancelSession();
    _session.reset();
    // No answer of an earlier run may pass for this connection's last one.
    _response = jhttp::JHttpResponse();
    // The policy is applied on each start, to the request that every leg sends.
    if (_policy) _policy->apply(_request);

    if (!_authenticator) {
        const QvResult added = _addSendReceiveStages();
        if (added.failed()) {
            fail(added);
            return;
        }
        _startDirector();
        return;
    }
    _session = _authenticator->createSession();
    if (!_session) {
        // The authenticator's challenge did not parse: there is nothing to answer with.
        fail(QvResult(QvNetworkError::eAuthError, u"%s authentication failed", _authenticator->getScheme().getText()));
        return;
    }
    _session->setListener(this);
    _sessionRunning = true;
    const int32 remaining = _remainingMs();
    // A negative remaining time is passed as 0x7fffffff, the largest int32 value.
    _session->start(scheduler, remaining < 0 ? 0x7fffffffu : static_cast<uint32>(remaining), _request);
}

void JHttpAuthCoordinator::_startDirector()
{
    const int32 remaining = _remainingMs();
    _director.start(*_scheduler, remaining < 0 ? 0x7fffffffu : static_cast<uint32>(remaining));
}

void JHttpAuthCoordinator::onAuthorization(const QvString& value)
{
    const QvChar* name =
        _authenticator && _authenticator->getStatus() == kProxyAuthenticationRequired ? u"Proxy-Authorization"
                                                                                      : u"Authorization";
    jhttp::JHttpHeaderInterpreter headers(_request.headers());
    // An empty value removes the header, so the next leg goes out without credentials.
    if (value.getLength() != 0) {
        headers.set(name, value);
    } else {
        headers.remove(name);
    }
    // The previous leg's stages are cleared, so the new leg runs drain, reconnect, send and
    // receive in that order.
    _director.clearStages();

    // Without a body on the last answer, the new request goes straight out on the same connection.
    if (_response.getBody()) {
        std::shared_ptr<jhttp::JHttpStageDiscardResponseBody> discard = makeDiscardStage(0, _connectManager);
        if (!discard) {
            fail(QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION));
            return;
        }
        // The stage takes the answer's framing: a length, chunks (read to the last one,
        // within the body bound), or neither, when the body ends with the connection.
        discard->onResponse(_response);
        const bool untilClose = !discard->isLengthKnown() && !discard->isChunked();
        // For example, Content-Length 120 adds a drain of 120 bytes. Content-Length 0 adds
        // nothing. With neither a length nor chunks, nothing is drained, because the reconnect
        // below replaces the connection.
        if (discard->isChunked() || discard->getContentLength() > 0) _director.addStage(discard);
        if (untilClose || announcesClose(_response)) {
            std::shared_ptr<JDirectReconnectorStage> reconnect(new (std::nothrow) JDirectReconnectorStage);
            if (!reconnect) {
                fail(QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION));
                return;
            }
            reconnect->setConnectManager(_connectManager);
            _director.addStage(reconnect);
        }
    }
    const QvResult added = _addSendReceiveStages();
    if (added.failed()) {
        fail(added);
        return;
    }
    _startDirector();
}

void JHttpAuthCoordinator::onSuccess()
{
    const int32 status = _response.getStatusCode();
    if (status == kOk) {
        // _drained makes the drain happen once: the second onSuccess for the same 200 goes
        // straight to completion.
        if (_drainFinalBody && !_drained) {
            _drained = true;
            const int32 length = positiveContentLength(_response);
            if (length > 0) {
                // For example, a 200 with Content-Length 512 drains 512 bytes, then onSuccess runs
                // again and reports the answer.
                _drainBody(length);
                return;
            }
        }
        cancelTimeout();
        _cancelSession();
        if (_listener != nullptr) _listener->onComplete(_response);
        return;
    }
    if (status == kProxyAuthenticationRequired) {
        _handleChallenge();
        return;
    }
    _failWithStatus();
}

void JHttpAuthCoordinator::_drainBody(int32 length)
{
    // The header is rewritten before draining, so the reported answer says no body follows.
    jhttp::JHttpHeaderInterpreter(_response.headers()).set(u"Content-Length", u"0");
    _director.clearStages();
    std::shared_ptr<jhttp::JHttpStageDiscardResponseBody> discard = makeDiscardStage(length, _connectManager);
    if (!discard) {
        fail(QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION));
        return;
    }
    _director.addStage(discard);
    _startDirector();
}

void JHttpAuthCoordinator::_handleChallenge()
{
    if (!_authenticator) {
        _failAuth(u"No authenticator");
        return;
    }
    // For example, an authenticator made for a 401 that meets a 407 fails here instead of starting
    // a second scheme.
    if (_authenticator->getStatus() != _response.getStatusCode()) {
        _failAuth(u"Nested authentication not supported");
        return;
    }
    const QvChar* header =
        _response.getStatusCode() == kProxyAuthenticationRequired ? u"Proxy-Authenticate" : u"WWW-Authenticate";
    std::vector<QvString> fields;
    jhttp::JHttpHeaderInterpreter(_response.headers()).getAll(header, fields);
    // A field may list several challenges: each is a candidate, in order.
    std::vector<QvString> values;
    for (const QvString& field : fields) {
        for (QvString& value : jhttp::splitHttpChallenges(field)) values.push_back(std::move(value));
    }
    const QvString* challenge = nullptr;
    // The first challenge the authenticator accepts wins, in header order and then in field order.
    for (const QvString& value : values) {
        if (_authenticator->matches(value)) {
            challenge = &value;
            break;
        }
    }
    if (challenge == nullptr || !_session) {
        fail(QvResult(QvNetworkError::eAuthError, u"%s authentication failed", _authenticator->getScheme().getText()));
        return;
    }
    // An expired budget ends the exchange as a timeout rather than starting another round.
    if (getDeadline().isExpired()) {
        handleTimeout();
        return;
    }
    // The session answers through this coordinator's IAuthListener calls, usually onAuthorization
    // with the next header value.
    _session->handleChallenge(*challenge);
}

void JHttpAuthCoordinator::onAuthAborted()
{
    _failAuth(u"Authentication aborted");
}

void JHttpAuthCoordinator::onAuthTimedOut()
{
    // The base timer is stopped first, then the shared timeout path cancels the session and
    // reports.
    cancelTimeout();
    handleTimeout();
}

void JHttpAuthCoordinator::_failAuth(const QvChar* text)
{
    fail(QvResult(QvNetworkError::eAuthError, u"%s", text));
}

void JHttpAuthCoordinator::_cancelSession()
{
    // The flag makes cancel idempotent; _session itself is kept, so a session ending the exchange
    // from inside its own call is not destroyed.
    if (!_sessionRunning) return;
    _sessionRunning = false;
    _session->cancel();
}

void JHttpAuthCoordinator::cancel()
{
    // Each exit override cancels the session before the base acts, so the session hears nothing
    // after the outcome.
    _cancelSession();
    JHttpCoordinatorBase::cancel();
}

void JHttpAuthCoordinator::fail(const QvResult& result)
{
    _cancelSession();
    JHttpCoordinatorBase::fail(result);
}

void JHttpAuthCoordinator::handleTimeout()
{
    _cancelSession();
    JHttpCoordinatorBase::handleTimeout();
}

void JHttpAuthCoordinator::onTimeout()
{
    _cancelSession();
    JHttpCoordinatorBase::onTimeout();
}

} // namespace sockets::jinet
