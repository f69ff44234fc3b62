#pragma once
// Installs the authentication provider (service 402) with its credentials store, the
// logged-on user's credentials and the Negotiate, NTLM, Digest and Basic factory creators.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JAuthProviderInstaller : public JInetInstallableServiceBase
{
public:
    JAuthProviderInstaller() = default;
    JAuthProviderInstaller(const JAuthProviderInstaller&) = delete;
    JAuthProviderInstaller& operator=(const JAuthProviderInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
