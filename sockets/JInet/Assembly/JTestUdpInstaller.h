#pragma once
// Installs the UDP test runner creator (service 119) as "Test UDP provider" unless the
// host has one.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JTestUdpInstaller : public JInetInstallableServiceBase
{
public:
    JTestUdpInstaller() = default;
    JTestUdpInstaller(const JTestUdpInstaller&) = delete;
    JTestUdpInstaller& operator=(const JTestUdpInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
