/*
 * Implements the steps every authenticator shares. createSession asks the scheme for a session
 * built on the stored source, then initialises it with the target and challenge saved by
 * setChallenge, so setChallenge must come first.
 */
#include "sockets/JInet/Auth/JAuthFactoryBase.h"

#include "sockets/JInet/Auth/IAuthSession.h"
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"

namespace sockets::jinet {

bool JAuthFactoryBase::matches(const QvString& challenge) const
{
    return authSchemeMatches(getScheme(), challenge);
}

void JAuthFactoryBase::setChallenge(const QvString& target, const QvString& challenge)
{
    _target = target;
    _challenge = challenge;
}

std::shared_ptr<IAuthSession> JAuthFactoryBase::createSession()
{
    std::shared_ptr<IAuthSession> session = _makeSession(_source);
    if (!session) return nullptr;
    // A session whose init fails is dropped here, so callers only receive sessions that accepted
    // the challenge.
    const QvResult initialised = session->init(_target, _challenge);
    if (initialised.failed()) {
        initialised.logInfo(u"Authentication session refused the challenge");
        return nullptr;
    }
    return session;
}

} // namespace sockets::jinet
