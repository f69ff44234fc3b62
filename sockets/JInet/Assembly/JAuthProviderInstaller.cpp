/*
 * Assembles and installs the authentication provider service. install refuses a second provider.
 * It then creates a credentials store (configured from the host's configuration service and
 * loaded), a system credentials source, the provider and an SSPI helper, and adds four auth
 * factory creators to the provider. Any creation that fails or yields null ends the install
 * through reportCreationFailure. The host gets the provider only after every step succeeded.
 */
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"

#include <functional>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Auth/IAuthFactoryCreator.h"
#include "sockets/JInet/Auth/IAuthSspiHelper.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/IJInetProductConfig.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

namespace {

// The source name passed with each log message of install.
constexpr const QvChar* kInstallFunction = u"sockets::jinet::JAuthProviderInstaller::install()";

// Whether the NTLM and Negotiate creators may offer the logged-on user's own
// credentials. Without a product configuration to say so they may not: the user is
// then asked rather than signed in silently.
bool allowSystemCredentials(const JInetConfig* config)
{
    // A null configuration means there is no product configuration, so system credentials are not
    // allowed.
    const std::shared_ptr<IJInetProductConfig> product = config ? config->getProductConfig() : nullptr;
    return product && !product->disableSystemCredentials();
}

} // namespace

int32 JAuthProviderInstaller::install(IJInetServiceHost& host)
{
    // An existing provider is left in place, and the second install returns eExists after logging.
    if (host.getService(JInetServiceId::eAuthProvider)) {
        QvDebug::logMessage(2, kInstallFunction, nullptr, u"Authentication Provider service already installed");
        return QvError::eExists;
    }
    QvDebug::logMessage(1, kInstallFunction, nullptr, u"Installing Authentication Provider service");
    // Null when the service is absent or is not a JInetConfig; the store then receives a null
    // configuration.
    const auto config = std::dynamic_pointer_cast<JInetConfig>(host.getService(JInetServiceId::eConfiguration));
    const std::shared_ptr<IJInetServiceFactory> factory = JInetServiceFactory::get();

    std::shared_ptr<IUserCredentialsStore> store;
    QvResult made = factory->createCredentialsStore(store);
    if (made.failed() || !store) {
        return reportCreationFailure(made, QV_LOCATION);
    }
    store->setConfig(config.get());
    store->load();

    std::shared_ptr<ICredentialsSource> systemCredentials;
    made = factory->createSystemCredentials(systemCredentials);
    if (made.failed() || !systemCredentials) {
        return reportCreationFailure(made, QV_LOCATION);
    }
    // Made before the SSPI helper and the creators, so any later failure discards it without
    // installing it.
    auto provider = std::make_shared<JAuthProvider>(store, systemCredentials);

    std::shared_ptr<IAuthSspiHelper> sspiHelper;
    made = factory->createSspiHelper(sspiHelper);
    if (made.failed() || !sspiHelper) {
        return reportCreationFailure(made, QV_LOCATION);
    }

    // Negotiate, NTLM, Digest, Basic: the order in which the provider tries them.
    const bool allowSystem = allowSystemCredentials(config.get());
    using MakeCreator = std::function<QvResult(std::shared_ptr<IAuthFactoryCreator>&)>;
    // The lambdas capture factory, sspiHelper and allowSystem by reference and run only in the
    // loop below. The Digest and Basic creators take no system-credentials flag.
    const MakeCreator makeCreators[] = {
        [&](auto& creator) { return factory->createNegotiateAuthFactoryCreator(sspiHelper, allowSystem, creator); },
        [&](auto& creator) { return factory->createNtlmAuthFactoryCreator(sspiHelper, allowSystem, creator); },
        [&](auto& creator) { return factory->createSspiDigestAuthFactoryCreator(sspiHelper, creator); },
        [&](auto& creator) { return factory->createBasicAuthFactoryCreator(creator); },
    };
    for (const MakeCreator& makeCreator : makeCreators) {
        std::shared_ptr<IAuthFactoryCreator> creator;
        made = makeCreator(creator);
        // A failure partway through leaves the earlier creators in a provider that is dropped and
        // never installed.
        if (made.failed() || !creator) {
            return reportCreationFailure(made, QV_LOCATION);
        }
        provider->addCreator(std::move(creator));
    }
    return host.install(provider);
}

} // namespace sockets::jinet
