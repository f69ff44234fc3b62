/*
 * Installs the credentials monitor only once, and only after the authentication provider.
 * Otherwise it returns eExists or eNotFound, each logged at level 2. It reuses the host's registry
 * monitor coordinator or first creates and installs one, returning that install's code if it
 * fails. The monitor is started over the provider's credentials store only when the host accepts
 * it, so a rejected monitor never registers with the coordinator.
 */
#include "sockets/JInet/Assembly/JCredentialsMonitorInstaller.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Assembly/JCredentialsMonitor.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IRegMonitorCoordinator.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kInstallFunction = u"sockets::jinet::JCredentialsMonitorInstaller::install()";
}

int32 JCredentialsMonitorInstaller::install(IJInetServiceHost& host)
{
    if (host.getService(JInetServiceId::eCredentialsMonitor)) {
        QvDebug::logMessage(2, kInstallFunction, nullptr, u"Credentials Store service already installed");
        return QvError::eExists;
    }
    const auto authProvider = std::dynamic_pointer_cast<JAuthProvider>(host.getService(JInetServiceId::eAuthProvider));
    if (!authProvider) {
        QvDebug::logMessage(2, kInstallFunction, nullptr, u"Credentials Provider not yet installed");
        return QvError::eNotFound;
    }
    QvDebug::logMessage(1, kInstallFunction, nullptr, u"Installing Credentials Monitor service");

    // A coordinator that fails the cast is treated like a missing one, and a new one is made.
    auto coordinator =
        std::dynamic_pointer_cast<IRegMonitorCoordinator>(host.getService(JInetServiceId::eRegMonitorCoordinator));
    if (!coordinator) {
        const QvResult made = JInetServiceFactory::get()->createRegMonitorCoordinator(coordinator);
        if (made.failed() || !coordinator) {
            return reportCreationFailure(made, QV_LOCATION);
        }
        const int32 code = host.install(coordinator);
        if (qvFailed(code)) {
            return code;
        }
    }

    // May be null; start then logs eNotInitialized and watches nothing.
    const auto config = std::dynamic_pointer_cast<JInetConfig>(host.getService(JInetServiceId::eConfiguration));
    auto monitor = std::make_shared<JCredentialsMonitor>(coordinator, config);
    const int32 code = host.install(monitor);
    // Only eNoError counts here. Any other code, even one that qvFailed would not call a failure,
    // leaves the monitor unstarted, and that code is still returned.
    if (code == QvError::eNoError) {
        monitor->start(authProvider->getCredentialsStore());
    }
    return code;
}

} // namespace sockets::jinet
