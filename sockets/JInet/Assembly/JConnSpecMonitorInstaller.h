#pragma once
// Installs the connection-record monitor host (service 405), attached to the host's record
// store and authentication provider.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JConnSpecMonitorInstaller : public JInetInstallableServiceBase
{
public:
    JConnSpecMonitorInstaller() = default;
    JConnSpecMonitorInstaller(const JConnSpecMonitorInstaller&) = delete;
    JConnSpecMonitorInstaller& operator=(const JConnSpecMonitorInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
