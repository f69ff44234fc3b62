/*
 * Passes a lambda rather than a ready object, so a default JInetConfig is constructed only if
 * installIfAbsent calls it.
 */
#include "sockets/JInet/Assembly/JInetConfigInstaller.h"

#include "sockets/JInet/Assembly/JInstallIfAbsent.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

int32 JInetConfigInstaller::install(IJInetServiceHost& host)
{
    return installIfAbsent(host, JInetServiceId::eConfiguration, u"JInet Configuration",
                           [] { return std::make_shared<JInetConfig>(); });
}

} // namespace sockets::jinet
