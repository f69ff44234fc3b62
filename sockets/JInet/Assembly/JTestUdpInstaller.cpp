/*
 * Hands installIfAbsent the service id, a display name and a lambda that builds a
 * JTestUdpRunnerCreator.
 */
#include "sockets/JInet/Assembly/JTestUdpInstaller.h"

#include "sockets/JInet/Assembly/JInstallIfAbsent.h"
#include "sockets/JInet/Assembly/JTestUdpRunnerCreator.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

int32 JTestUdpInstaller::install(IJInetServiceHost& host)
{
    return installIfAbsent(host, JInetServiceId::eTestUdpRunnerCreator, u"Test UDP provider",
                           [] { return std::make_shared<JTestUdpRunnerCreator>(); });
}

} // namespace sockets::jinet
