#pragma once
// The registered creator of the Basic scheme (id 1): credentials the user entered only
// (the credentials store), challenges that open with "Basic".

#include "sockets/JInet/Auth/IAuthFactoryCreator.h"

namespace sockets::jinet {

class JBasicAuthFactoryCreator final : public IAuthFactoryCreator
{
public:
    int32 getSchemeId() const override { return kSchemeBasic; }
    int32 getCredentialSourceMask() const override { return kSourceCredentialsStore; }
    bool matchesScheme(const QvString& text) const override;
    // A new JBasicAuthenticator.
    std::shared_ptr<IAuthFactory> createAuthFactory() override;
};

} // namespace sockets::jinet
