/*
 * Builds the connection-record monitor host from the record store and the authentication provider
 * already in the host, then installs it. Either lookup may come back empty or fail the cast, and
 * the host is still installed with that part empty. The store and provider therefore have to be
 * installed first for records to flow.
 */
#include "sockets/JInet/Assembly/JConnSpecMonitorInstaller.h"

#include "sockets/JInet/Assembly/JConnSpecMonitorHost.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"

namespace sockets::jinet {

int32 JConnSpecMonitorInstaller::install(IJInetServiceHost& host)
{
    auto store = std::dynamic_pointer_cast<IConnectionSpecStore>(host.getService(JInetServiceId::eConnectionSpecStore));
    auto authProvider = std::dynamic_pointer_cast<JAuthProvider>(host.getService(JInetServiceId::eAuthProvider));

    auto monitorHost = std::make_shared<JConnSpecMonitorHost>();
    monitorHost->attach(std::move(store), std::move(authProvider));
    // The host's own result code is returned unchanged.
    return host.install(monitorHost);
}

} // namespace sockets::jinet
