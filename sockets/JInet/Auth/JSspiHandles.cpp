/*
 * Forwards JSspiHandles' calls to the IAuthSspiHelper it was given, all on one credentials handle
 * and one context. The destructor releases each handle only if it was filled.
 * sspiChallengeOfScheme checks that a challenge belongs to the session's scheme and logs a
 * mismatch.
 */
#include "sockets/JInet/Auth/JSspiHandles.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"

namespace sockets::jinet {

using platform::sspi::SecBufferDesc;
using platform::sspi::SecurityStatus;

JSspiHandles::~JSspiHandles()
{
    if (!_context.empty()) _sspi->deleteSecurityContext(&_context);
    if (!_credentials.empty()) _sspi->freeCredentialsHandle(&_credentials);
}

SecurityStatus JSspiHandles::acquire(const QvChar* principal, const QvChar* package,
                                     platform::sspi::SecWinntAuthIdentityW* identity)
{
    return _sspi->acquireCredentialsHandle(principal, package, platform::sspi::kSecpkgCredOutbound, nullptr, identity,
                                           nullptr, nullptr, &_credentials, nullptr);
}

SecurityStatus JSspiHandles::step(bool continueContext, const QvChar* targetName, uint32 contextRequirements,
                                  uint32 dataRepresentation, SecBufferDesc* input, SecBufferDesc* output)
{
    // The attributes the package grants are not used.
    uint32 attributes = 0;
    // Without continueContext, no existing context is passed, so the package starts a new one; the
    // result overwrites _context in both cases.
    return _sspi->initializeSecurityContext(&_credentials, continueContext ? &_context : nullptr, targetName,
                                            contextRequirements, 0, dataRepresentation, input, 0, &_context, output,
                                            &attributes, nullptr);
}

bool sspiChallengeOfScheme(const QvString& scheme, const QvString& challenge)
{
    const uint32 length = scheme.getLength();
    if (authSchemeMatches(scheme, challenge)) {
        // "Digest" alone matches; "Digest realm=..." matches because a space follows; "Digestive"
        // fails because 'i' follows.
        if (challenge.getLength() == length) return true;
        const QvChar next = challenge.getText()[length];
        if (next == u' ' || next == u'\t' || next == u'\r' || next == u'\n') return true;
    }
    // The log shows only as many characters as the scheme has: expecting "NTLM" and receiving
    // "Basic x" logs "Basi".
    const QvString received(challenge, static_cast<int32>(std::min(length, challenge.getLength())));
    QvDebug::logMessage(3, u"sockets::jinet::JSspiAuthSessionBase::handleChallenge()", nullptr,
                        u"Mismatch between auth factory and auth session schemes: expected=\"%s\" received=\"%s\"",
                        scheme.getText(), received.getText());
    return false;
}

} // namespace sockets::jinet
