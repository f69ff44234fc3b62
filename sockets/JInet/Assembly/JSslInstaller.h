#pragma once
// Installs the "SSL" connector factory (service 122) over a client TLS manager that
// trusts the embedded certificates, unless the host has one.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JSslInstaller : public JInetInstallableServiceBase
{
public:
    JSslInstaller() = default;
    JSslInstaller(const JSslInstaller&) = delete;
    JSslInstaller& operator=(const JSslInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
