/*
 * Installs a default configuration, made with no discovery factory, through installIfAbsent under
 * the configuration service id and the name "JInet Configuration".
 */
#include "sockets/JInet/Interface/JInetConfigInstaller.h"

#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JInstallIfAbsent.h"

namespace sockets::jinet {

int32 JInetConfigInstaller::install(IJInetServiceHost& host)
{
    return installIfAbsent(host, JInetServiceId::eConfiguration, u"JInet Configuration",
                           [] { return std::make_shared<JInetConfig>(); });
}

} // namespace sockets::jinet
