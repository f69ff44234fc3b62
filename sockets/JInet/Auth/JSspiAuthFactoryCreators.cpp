/*
 * Implements scheme matching and authenticator creation for the three SSPI creators, each handing
 * its SSPI binding to a JSspiAuthenticator of its session type.
 */
#include "sockets/JInet/Auth/JSspiAuthFactoryCreators.h"

#include <new>

#include "sockets/JInet/Auth/JAuthSchemeMatch.h"
#include "sockets/JInet/Auth/JNegotiateAuthSession.h"
#include "sockets/JInet/Auth/JNtlmAuthSession.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryBase.h"
#include "sockets/JInet/Auth/JSspiDigestAuthSession.h"

namespace sockets::jinet {

namespace {

// An allocation failure becomes a null authenticator instead of an exception, so callers of
// createAuthFactory must check the result.
template <class Session>
std::shared_ptr<IAuthFactory> makeAuthenticator(const std::shared_ptr<IAuthSspiHelper>& sspi)
{
    try {
        return std::make_shared<JSspiAuthenticator<Session>>(sspi);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Matching is delegated to authSchemeMatches with the session type's scheme name, as in the two
// creators below.
bool JNtlmAuthFactoryCreator::matchesScheme(const QvString& text) const
{
    return authSchemeMatches(JNtlmAuthSession::kScheme, text);
}

std::shared_ptr<IAuthFactory> JNtlmAuthFactoryCreator::createAuthFactory()
{
    return makeAuthenticator<JNtlmAuthSession>(_getSspi());
}

bool JNegotiateAuthFactoryCreator::matchesScheme(const QvString& text) const
{
    return authSchemeMatches(JNegotiateAuthSession::kScheme, text);
}

std::shared_ptr<IAuthFactory> JNegotiateAuthFactoryCreator::createAuthFactory()
{
    return makeAuthenticator<JNegotiateAuthSession>(_getSspi());
}

bool JSspiDigestAuthFactoryCreator::matchesScheme(const QvString& text) const
{
    return authSchemeMatches(JSspiDigestAuthSession::kScheme, text);
}

std::shared_ptr<IAuthFactory> JSspiDigestAuthFactoryCreator::createAuthFactory()
{
    return makeAuthenticator<JSspiDigestAuthSession>(_getSspi());
}

} // namespace sockets::jinet
