#pragma once
// Installs the credentials monitor (service 403), with a registry monitor coordinator
// (service 400) when the host has none, and starts it over the authentication
// provider's credentials store.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JCredentialsMonitorInstaller : public JInetInstallableServiceBase
{
public:
    JCredentialsMonitorInstaller() = default;
    JCredentialsMonitorInstaller(const JCredentialsMonitorInstaller&) = delete;
    JCredentialsMonitorInstaller& operator=(const JCredentialsMonitorInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
