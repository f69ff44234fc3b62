/*
 * Creates the connection-record store through the service factory, hands it the host's
 * configuration and installs it. A failed creation, or a success that produced no store, goes
 * through reportCreationFailure and its code is returned, so nothing is installed.
 */
#include "sockets/JInet/Assembly/JConnSpecStoreInstaller.h"

#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"

namespace sockets::jinet {

int32 JConnSpecStoreInstaller::install(IJInetServiceHost& host)
{
    // The store copes without a configuration; the host answers for the missing one.
    const auto config = std::dynamic_pointer_cast<JInetConfig>(host.getService(JInetServiceId::eConfiguration));

    std::shared_ptr<IConnectionSpecStore> store;
    const QvResult made = JInetServiceFactory::get()->createConnectionSpecStore(store);
    if (made.failed() || !store) {
        return reportCreationFailure(made, QV_LOCATION);
    }
    // Only a raw pointer is passed, so shared ownership of the configuration stays outside the
    // store. The pointer is null when the host has no configuration or it is not a JInetConfig.
    store->setConfig(config.get());
    return host.install(store);
}

} // namespace sockets::jinet
