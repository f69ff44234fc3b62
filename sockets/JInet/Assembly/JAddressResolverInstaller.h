/*
 * Declares the installer that builds the instance's address resolver and registers it with a
 * service host; copying is disabled.
 */
#pragma once
// Installs the address resolver (service 408).

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JAddressResolverInstaller : public JInetInstallableServiceBase
{
public:
    JAddressResolverInstaller() = default;
    JAddressResolverInstaller(const JAddressResolverInstaller&) = delete;
    JAddressResolverInstaller& operator=(const JAddressResolverInstaller&) = delete;

    // Returns the host's install result or the reported creation failure.
    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
