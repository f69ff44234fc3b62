#pragma once
// Installs the link connect monitor (service 407) and starts it once it is installed.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JLinkConnectMonitorWin32Installer : public JInetInstallableServiceBase
{
public:
    JLinkConnectMonitorWin32Installer() = default;
    JLinkConnectMonitorWin32Installer(const JLinkConnectMonitorWin32Installer&) = delete;
    JLinkConnectMonitorWin32Installer& operator=(const JLinkConnectMonitorWin32Installer&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
