/*
 * Supplies the Basic scheme to the provider. It recognises challenges with the shared prefix rule
 * against "Basic" and makes a fresh JBasicAuthenticator on each request.
 */
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"

#include <new>

#include "sockets/JInet/Auth/JAuthSchemeMatch.h"
#include "sockets/JInet/Auth/JBasicAuthSession.h"
#include "sockets/JInet/Auth/JBasicAuthenticator.h"

namespace sockets::jinet {

bool JBasicAuthFactoryCreator::matchesScheme(const QvString& text) const
{
    return authSchemeMatches(JBasicAuthSession::kScheme, text);
}

std::shared_ptr<IAuthFactory> JBasicAuthFactoryCreator::createAuthFactory()
{
    // An allocation failure becomes an empty factory, which the provider returns as it is.
    try {
        return std::make_shared<JBasicAuthenticator>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace sockets::jinet
