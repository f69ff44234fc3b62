/*
 * Gets the link connect monitor from the process's service factory, installs it into the host and
 * starts it only once the host has accepted it; a factory failure is logged and answered instead.
 */
#include "sockets/JInet/Assembly/JLinkConnectMonitorWin32Installer.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"

namespace sockets::jinet {

int32 JLinkConnectMonitorWin32Installer::install(IJInetServiceHost& host)
{
    std::shared_ptr<IJInetLinkConnectMonitor> monitor;
    const QvResult made = JInetServiceFactory::get()->createLinkConnectMonitor(monitor);
    if (made.failed() || !monitor) {
        return reportCreationFailure(made, QV_LOCATION);
    }
    // The host hands the monitor its configuration while installing it.
    const int32 code = host.install(monitor);
    // The monitor is started after the install so that it already has the host's configuration; a
    // monitor the host rejects is never started, and the host's code is answered either way.
    if (code == QvError::eNoError) {
        monitor->start();
    }
    return code;
}

} // namespace sockets::jinet
