#pragma once
// Installs the configuration (service 401) as "JInet Configuration" unless the host
// has one already, which counts as success.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JInetConfigInstaller : public JInetInstallableServiceBase
{
public:
    JInetConfigInstaller() = default;
    JInetConfigInstaller(const JInetConfigInstaller&) = delete;
    JInetConfigInstaller& operator=(const JInetConfigInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
