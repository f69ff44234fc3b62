#pragma once
// The Basic authenticator of one challenged proxy: it makes JBasicAuthSession objects.

#include "sockets/JInet/Auth/JAuthFactoryBase.h"

namespace sockets::jinet {

class JBasicAuthenticator final : public JAuthFactoryBase
{
public:
    QvString getScheme() const override;

protected:
    std::shared_ptr<IAuthSession> _makeSession(const std::shared_ptr<ICredentialsSource>& source) override;
};

} // namespace sockets::jinet
