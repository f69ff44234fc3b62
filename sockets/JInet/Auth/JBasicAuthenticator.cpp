/*
 * Binds the Basic scheme to the shared factory steps: it reports JBasicAuthSession's scheme name
 * and makes a JBasicAuthSession over the given credentials source.
 */
#include "sockets/JInet/Auth/JBasicAuthenticator.h"

#include "sockets/JInet/Auth/JBasicAuthSession.h"

namespace sockets::jinet {

QvString JBasicAuthenticator::getScheme() const
{
    return JBasicAuthSession::kScheme;
}

std::shared_ptr<IAuthSession> JBasicAuthenticator::_makeSession(const std::shared_ptr<ICredentialsSource>& source)
{
    return std::make_shared<JBasicAuthSession>(source);
}

} // namespace sockets::jinet
