/*
 * Picks the authenticator factory for a scheme and a credential source. The source number chooses
 * which of the two held credential objects is handed on. The creators are then scanned in the
 * order they were added, and the first one whose scheme id matches and whose mask has the source
 * bit makes the factory.
 */
#include "sockets/JInet/Auth/JAuthProvider.h"

#include "sockets/JInet/Auth/IAuthFactory.h"
#include "sockets/JInet/Auth/IAuthFactoryCreator.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

JAuthProvider::JAuthProvider(std::shared_ptr<IUserCredentialsStore> credentialsStore,
                             std::shared_ptr<ICredentialsSource> systemCredentials)
    : _credentialsStore(std::move(credentialsStore))
    , _systemCredentials(std::move(systemCredentials))
{
}

JAuthProvider::~JAuthProvider() = default;

int32 JAuthProvider::getServiceId() const
{
    return JInetServiceId::eAuthProvider;
}

void JAuthProvider::addCreator(std::shared_ptr<IAuthFactoryCreator> creator)
{
    // Null creators are dropped, so the scan in createAuthFactory can call each creator without a
    // check.
    if (creator) {
        _creators.push_back(std::move(creator));
    }
}

std::shared_ptr<IAuthFactory> JAuthProvider::createAuthFactory(int32 schemeId, int32 source) const
{
    std::shared_ptr<ICredentialsSource> credentials;
    if (source == kSystemCredentials) {
        credentials = _systemCredentials;
    } else if (source == kCredentialsStore) {
        credentials = _credentialsStore;
    } else {
        return nullptr;
    }

    for (const auto& creator : _creators) {
        // The source is one of the two single bits, checked above. For example, a mask of 2 with
        // source 1 gives 0, and the creator is skipped.
        if (creator->getSchemeId() != schemeId || (creator->getCredentialSourceMask() & source) == 0) {
            continue;
        }
        std::shared_ptr<IAuthFactory> factory = creator->createAuthFactory();
        if (factory) {
            factory->setCredentialsSource(credentials);
        }
        // The first matching creator ends the search even when it makes no factory; later creators
        // of the same scheme are not tried.
        return factory;
    }
    return nullptr;
}

} // namespace sockets::jinet
