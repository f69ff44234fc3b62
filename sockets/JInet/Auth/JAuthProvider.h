#pragma once
// Service 402: the instance's proxy authentication. It holds the persistent credentials
// store, the logged-on user's own credentials and the factory creators of the
// authentication schemes, and makes the factory for a scheme and a credential source.
// Set up by JAuthProviderInstaller before it is installed; read-only afterwards, so the
// scheduler threads use it without a lock.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IAuthFactory;
class IAuthFactoryCreator;
class ICredentialsSource;
class IUserCredentialsStore;

class JAuthProvider : public IJInetService
{
public:
    // Credential sources of createAuthFactory (the bits of a creator's source mask).
    static constexpr int32 kSystemCredentials = 1;
    static constexpr int32 kCredentialsStore = 2;

    JAuthProvider(std::shared_ptr<IUserCredentialsStore> credentialsStore,
                  std::shared_ptr<ICredentialsSource> systemCredentials);
    ~JAuthProvider() override;
    JAuthProvider(const JAuthProvider&) = delete;
    JAuthProvider& operator=(const JAuthProvider&) = delete;

    int32 getServiceId() const override;

    // Appends a creator; the first one added wins where several match.
    void addCreator(std::shared_ptr<IAuthFactoryCreator> creator);
    // The creators in the order they were added.
    const std::vector<std::shared_ptr<IAuthFactoryCreator>>& getCreators() const { return _creators; }

    std::shared_ptr<IUserCredentialsStore> getCredentialsStore() const { return _credentialsStore; }
    std::shared_ptr<ICredentialsSource> getSystemCredentials() const { return _systemCredentials; }

    // A new factory of the scheme (IAuthFactoryCreator's scheme ids) that takes its
    // credentials from the source (kSystemCredentials or kCredentialsStore), made by the
    // first creator of the scheme whose source mask allows that source; empty when no
    // creator does or it makes none.
    std::shared_ptr<IAuthFactory> createAuthFactory(int32 schemeId, int32 source) const;

private:
    std::shared_ptr<IUserCredentialsStore> _credentialsStore;
    std::shared_ptr<ICredentialsSource> _systemCredentials;
    std::vector<std::shared_ptr<IAuthFactoryCreator>> _creators;
};

} // namespace sockets::jinet
