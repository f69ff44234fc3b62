/*
 * Carries out the parts of a session that do not depend on the scheme. init checks the scheme and
 * passes the challenge to the scheme's parseChallenge. start asks the source for credentials under
 * both keys, with this object as the listener. The source's failures, aborts and timeouts go on to
 * the session's listener.
 */
#include "sockets/JInet/Auth/JAuthSessionBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/ICredentialsSource.h"
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"

namespace sockets::jinet {

QvResult JAuthSessionBase::init(const QvString& target, const QvString& challenge)
{
    // The target is stored even when the scheme check fails, because the fallback key is built
    // from it.
    _target = target;
    if (!authSchemeMatches(getScheme(), challenge)) {
        return QvResult(QvError::eBadProtocol, u"%s auth not supported", getScheme().getText());
    }
    return parseChallenge(challenge);
}

void JAuthSessionBase::start(jscheduler::IScheduler& scheduler, uint32, jhttp::JHttpRequest& request)
{
    // The scheduler is kept for cancel, which passes it to the source; the request is kept for the
    // scheme's own use.
    _scheduler = &scheduler;
    _request = &request;
    if (!_source) {
        if (_listener != nullptr) {
            _listener->onAuthFailed(QvResult(QvError::eNotInitialized, u"No credentials source"));
        }
        return;
    }
    _source->getCredentials(getKey(), getFallbackKey(), *this);
}

void JAuthSessionBase::cancel()
{
    // The listener is cleared before the source is told, so an answer that arrives during or after
    // the cancel reaches no listener.
    _listener = nullptr;
    if (_source && _scheduler != nullptr) _source->cancel(getKey(), getFallbackKey(), *_scheduler, *this);
}

void JAuthSessionBase::_rejectCredentials()
{
    if (_source) _source->invalidate(getKey(), getFallbackKey());
    if (_listener != nullptr) {
        _listener->onAuthFailed(QvResult(QvError::eNoAccess, u"Invalid user credentials for %s authentication",
                                         getScheme().getText()));
    }
}

void JAuthSessionBase::onAcquisitionAborted()
{
    if (_listener != nullptr) _listener->onAuthAborted();
}

void JAuthSessionBase::onCredentialsFailed(const QvResult& result)
{
    if (_listener != nullptr) _listener->onAuthFailed(result);
}

void JAuthSessionBase::onCredentialsTimeout()
{
    QvDebug::logMessage(3, u"sockets::jinet::JAuthSessionBase::handleCredentialsTimeout()", nullptr,
                        u"%s: unexpected credentials timeout",
                        u"sockets::jinet::JAuthSessionBase::handleCredentialsTimeout()");
    if (_listener != nullptr) _listener->onAuthTimedOut();
}

} // namespace sockets::jinet
