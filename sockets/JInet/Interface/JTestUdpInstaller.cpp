/*
 * Installs a test UDP runner creator under eTestUdpRunnerCreator through installIfAbsent, with a
 * lambda that makes the creator, and returns installIfAbsent's result.
 */
#include "sockets/JInet/Interface/JTestUdpInstaller.h"

#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JInstallIfAbsent.h"
#include "sockets/JInet/Interface/JTestUdpRunnerCreator.h"

namespace sockets::jinet {

int32 JTestUdpInstaller::install(IJInetServiceHost& host)
{
    return installIfAbsent(host, JInetServiceId::eTestUdpRunnerCreator, u"Test UDP provider",
                           [] { return std::make_shared<JTestUdpRunnerCreator>(); });
}

} // namespace sockets::jinet
