/*
 * Builds the address resolver with the factory from JInetServiceFactory::get() and installs it on
 * the host, returning the host's result.
 */
#include "sockets/JInet/Assembly/JAddressResolverInstaller.h"

#include "sockets/JInet/Address/IAddressResolver.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"

namespace sockets::jinet {

int32 JAddressResolverInstaller::install(IJInetServiceHost& host)
{
    std::shared_ptr<IAddressResolver> resolver;
    const QvResult made = JInetServiceFactory::get()->createAddressResolver(resolver);
    // A successful call that yields no resolver also counts as a failure; nothing is installed
    // then.
    if (made.failed() || !resolver) {
        return reportCreationFailure(made, QV_LOCATION);
    }
    return host.install(resolver);
}

} // namespace sockets::jinet
