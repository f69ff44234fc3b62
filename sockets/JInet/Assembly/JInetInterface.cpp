/*
 * Implements the process-wide entry points of the socket library. init and release count callers
 * and create or drop one shared session container. Every other entry point loads its own reference
 * to that container, finds the session's JInetInstance by id, and then installs into it, looks up
 * a service, or reads the configuration or record store. The installer factories only build
 * installer objects and touch no session until one is installed. Services are looked up by fixed
 * id and cast to the kind the caller needs, so a service of the wrong kind reads as not installed.
 */
#include "sockets/JInet/Assembly/JInetInterface.h"

#include <atomic>
#include <array>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Assembly/JAddressResolverInstaller.h"
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecMonitorInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecStoreInstaller.h"
#include "sockets/JInet/Assembly/JCredentialsMonitorInstaller.h"
#include "sockets/JInet/Assembly/JCustomCdaRunnerCreatorBase.h"
#include "sockets/JInet/Assembly/JInetConfigInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInetSessionContainer.h"
#include "sockets/JInet/Assembly/JLinkConnectMonitorWin32Installer.h"
#include "sockets/JInet/Assembly/JOrloCdaInstaller.h"
#include "sockets/JInet/Assembly/JOrloInstaller.h"
#include "sockets/JInet/Assembly/JOrloInstallerExplicitSpec.h"
#include "sockets/JInet/Assembly/JSimpleServiceInstaller.h"
#include "sockets/JInet/Assembly/JSslInstaller.h"
#include "sockets/JInet/Assembly/JTestUdpInstaller.h"
#include "sockets/JInet/Assembly/JTestUdpRunnerCreatorBase.h"
#include "sockets/JInet/Connect/IJInetConnectionProviderCreatorInit.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JWpadExecutor.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"

namespace sockets::jinet {

namespace {

// The process-wide state of the entry points. init and release are serialised by the
// section; every other entry point only takes its own reference to the container, so a
// release running beside it cannot pull the container from under it.
struct EntryPointState
{
    QvCriticalSection section;
    int32 initCount = 0;
    // Null before the first init and after the last release. It is read and swapped atomically, so
    // entry points need not take the section.
    std::atomic<std::shared_ptr<JInetSessionContainer>> container;
};

EntryPointState& entryPointState()
{
    // A function-local static is built on first use, thread-safely, so the state exists before any
    // entry point, even one called ahead of init.
    static EntryPointState state;
    return state;
}

std::shared_ptr<JInetSessionContainer> currentContainer()
{
    return entryPointState().container.load();
}

// The instance of the session: eNoError with it, else eNotFound (also before init,
// when no id is known).
int32 findInstance(int32 sessionId, std::shared_ptr<JInetInstance>& instance)
{
    // Cleared first, so a failed lookup leaves the caller holding no earlier instance.
    instance.reset();
    if (const std::shared_ptr<JInetSessionContainer> container = currentContainer()) {
        instance = container->findInstance(sessionId);
    }
    return instance ? QvError::eNoError : QvError::eNotFound;
}

// The service installed under the id in the session's instance, of the kind the caller
// needs: eNoError with it, eNotFound without the instance, eNotImplemented without it.
template <typename Service>
int32 findService(int32 sessionId, int32 serviceId, std::shared_ptr<Service>& service)
{
    std::shared_ptr<JInetInstance> instance;
    const int32 code = findInstance(sessionId, instance);
    if (code != QvError::eNoError) {
        return code;
    }
    // A service that is present but of another kind fails the cast and answers eNotImplemented,
    // the same as an empty slot.
    service = std::dynamic_pointer_cast<Service>(instance->getService(serviceId));
    return service ? QvError::eNoError : QvError::eNotImplemented;
}

int32 createSocketProvider(int32 sessionId, int32 creatorId, const QvString& ipv4Text, const QvString& hostName,
                           const std::vector<uint16>& ports, std::shared_ptr<ISocketProvider>& provider)
{
    // Emptied first, so a failed lookup leaves no stale provider behind.
    provider.reset();
    std::shared_ptr<IJInetConnectionProviderCreatorInit> creator;
    const int32 code = findService(sessionId, creatorId, creator);
    if (code != QvError::eNoError) {
        return code;
    }
    return creator->createSocketProvider(ipv4Text, hostName, ports, provider);
}

// A runner from the runner creator installed under the id.
template <typename Creator, typename Runner>
int32 createRunner(int32 sessionId, int32 creatorId, std::shared_ptr<Runner>& runner)
{
    runner.reset();
    std::shared_ptr<Creator> creator;
    const int32 code = findService(sessionId, creatorId, creator);
    if (code != QvError::eNoError) {
        return code;
    }
    return creator->create(runner);
}

std::shared_ptr<JInetProductConfig> createPlaceholderProductConfig()
{
    // The current registry key is the base joined with the product word, and the old key is the
    // current key plus a suffix, so both keys share one prefix.
    QvString registryKey(JInetInterfaceSettings::kPlaceholderRegistryKeyBase);
    registryKey += JInetInterfaceSettings::kPlaceholderProductWord;
    QvString oldRegistryKey(registryKey);
    oldRegistryKey += JInetInterfaceSettings::kOldRegistryKeySuffix;
    return std::make_shared<JInetProductConfig>(1, 1, registryKey, oldRegistryKey,
                                                QvString(JInetInterfaceSettings::kProductUrl), false, true);
}

} // namespace

int32 JInetInterface::init()
{
    EntryPointState& state = entryPointState();
    QvCriticalSectionLock lock(state.section);
    // Only the first init builds a container; later ones only count, so each init needs its own
    // release before the container goes. For example, init, init, release leaves the count at 1
    // and the container in place.
    if (!state.container.load()) {
        state.container.store(std::make_shared<JInetSessionContainer>());
    }
    ++state.initCount;
    return QvError::eNoError;
}

int32 JInetInterface::release()
{
    EntryPointState& state = entryPointState();
    // Its instances are torn down when this goes, after the section is left.
    std::shared_ptr<JInetSessionContainer> released;
    {
        QvCriticalSectionLock lock(state.section);
        // A release without its init must not end the library for the callers that did init.
        if (state.initCount <= 0) {
            return QvError::eNotInitialized;
        }
        // The last release takes the container out with one atomic exchange, so a concurrent load
        // sees either the old container or null, never a torn value.
        if (--state.initCount == 0) {
            released = state.container.exchange(nullptr);
        }
    }
    // Entry points still holding their own copy keep the old container alive until they return, so
    // a release never waits on them.
    return QvError::eNoError;
}

int32 JInetInterface::createInstance(int32& sessionId)
{
    const std::shared_ptr<JInetSessionContainer> container = currentContainer();
    if (!container) {
        return QvError::eNotInitialized;
    }
    // Before init, or after the last release, this answers eNotInitialized and does not write
    // sessionId.
    return container->createInstance(sessionId);
}

void JInetInterface::destroyInstance(int32 sessionId)
{
    // Before init there is no container, and this does nothing.
    if (const std::shared_ptr<JInetSessionContainer> container = currentContainer()) {
        container->removeInstance(sessionId);
    }
}

int32 JInetInterface::install(int32 sessionId, const std::shared_ptr<IJInetService>& service)
{
    const std::shared_ptr<JInetSessionContainer> container = currentContainer();
    if (!container) {
        return QvError::eNotInitialized;
    }
    // Unlike installService, this creates the session's instance when the id has none; eNotFound
    // comes only when the container gives no instance back.
    const std::shared_ptr<JInetInstance> instance = container->findOrCreateInstance(sessionId);
    if (!instance) {
        return QvError::eNotFound;
    }
    return instance->install(service);
}

int32 JInetInterface::installService(int32 sessionId, const std::shared_ptr<IJInetService>& service)
{
    std::shared_ptr<JInetInstance> instance;
    // Requires an existing instance: an unknown session answers eNotFound, and nothing is created.
    const int32 code = findInstance(sessionId, instance);
    if (code != QvError::eNoError) {
        return code;
    }
    return instance->install(service);
}

int32 JInetInterface::createDefaultInstaller(std::shared_ptr<IJInetSimpleServiceInstaller>& installer)
{
    auto chain = std::make_shared<JSimpleServiceInstaller>();
    // JInetInstance refuses configuration-held services with eNotFound until the configuration is
    // installed, so the configuration installer is added first. Whether one failure stops the rest
    // is up to JSimpleServiceInstaller.
    chain->add(std::make_shared<JInetConfigInstaller>());
    chain->add(std::make_shared<JInetPersistentRegistryStorage>());
    chain->add(createPlaceholderProductConfig());
    chain->add(std::make_shared<JConnSpecStoreInstaller>());
    chain->add(std::make_shared<JAuthProviderInstaller>());
    chain->add(std::make_shared<JConnSpecMonitorInstaller>());
    chain->add(std::make_shared<JAddressResolverInstaller>());
    chain->add(std::make_shared<JCredentialsMonitorInstaller>());
    chain->add(std::make_shared<JLinkConnectMonitorWin32Installer>());
    installer = std::move(chain);
    return QvError::eNoError;
}

int32 JInetInterface::createOrloInstaller(std::shared_ptr<IJInetInstallableService>& installer, bool preferFakeSsl)
{
    // Only builds the installer; nothing reaches a session until the installer is passed to
    // install or installService.
    installer = std::make_shared<JOrloInstaller>(preferFakeSsl);
    return QvError::eNoError;
}

int32 JInetInterface::createOrloInstallerExplicitSpec(std::shared_ptr<IJInetInstallableService>& installer,
                                                      const std::shared_ptr<ConnectionSpec>& spec, bool preferFakeSsl)
{
    // Emptied first, so a null spec or a failed conversion leaves the caller with no installer.
    installer.reset();
    if (!spec) {
        return QvError::eNullPointer;
    }
    std::shared_ptr<JConnectionSpec> librarySpec;
    // The flat spec is converted here, before the installer exists, so a bad spec fails at this
    // call with the factory's code.
    const QvResult converted = JInetServiceFactory::get()->createConnectionSpec(*spec, librarySpec);
    if (converted.failed()) {
        return converted.getCode();
    }
    installer = std::make_shared<JOrloInstallerExplicitSpec>(std::move(librarySpec), preferFakeSsl);
    return QvError::eNoError;
}

int32 JInetInterface::createOrloCdaInstaller(std::shared_ptr<IJInetInstallableService>& installer, bool preferFakeSsl)
{
    installer = std::make_shared<JOrloCdaInstaller>(preferFakeSsl);
    return QvError::eNoError;
}

int32 JInetInterface::createTestUdpInstaller(std::shared_ptr<IJInetInstallableService>& installer)
{
    installer = std::make_shared<JTestUdpInstaller>();
    return QvError::eNoError;
}

int32 JInetInterface::createSslInstaller(std::shared_ptr<IJInetInstallableService>& installer)
{
    installer = std::make_shared<JSslInstaller>();
    return QvError::eNoError;
}

int32 JInetInterface::createOrloSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                               const std::vector<uint16>& ports,
                                               std::shared_ptr<ISocketProvider>& provider)
{
    // The four socket-provider entry points differ only in the fixed creator id they look up; an
    // instance without that creator answers eNotImplemented.
    return createSocketProvider(sessionId, JInetServiceId::eOrloSocketProviderCreator, ipv4Text, hostName, ports,
                                provider);
}

int32 JInetInterface::createAltOrloSocketProvider(int32 sessionId, const QvString& ipv4Text,
                                                  const QvString& hostName, const std::vector<uint16>& ports,
                                                  std::shared_ptr<ISocketProvider>& provider)
{
    return createSocketProvider(sessionId, JInetServiceId::eAltOrloSocketProviderCreator, ipv4Text, hostName, ports,
                                provider);
}

int32 JInetInterface::createProbeSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                                const std::vector<uint16>& ports,
                                                std::shared_ptr<ISocketProvider>& provider)
{
    return createSocketProvider(sessionId, JInetServiceId::eProbeSocketProviderCreator, ipv4Text, hostName, ports,
                                provider);
}

int32 JInetInterface::createFfoSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                              const std::vector<uint16>& ports,
                                              std::shared_ptr<ISocketProvider>& provider)
{
    return createSocketProvider(sessionId, JInetServiceId::eFfoSocketProviderCreator, ipv4Text, hostName, ports,
                                provider);
}

int32 JInetInterface::createCustomCdaRunner(int32 sessionId, std::shared_ptr<ICustomCdaRunner>& runner)
{
    // The creator kind is given explicitly because it cannot be deduced from the runner type.
    return createRunner<JCustomCdaRunnerCreatorBase>(sessionId, JInetServiceId::eCustomCdaRunnerCreator, runner);
}

int32 JInetInterface::createTestUdpRunner(int32 sessionId, std::shared_ptr<ITestUdpRunner>& runner)
{
    return createRunner<JTestUdpRunnerCreatorBase>(sessionId, JInetServiceId::eTestUdpRunnerCreator, runner);
}

std::shared_ptr<IJInetParam> JInetInterface::getParameters(int32 sessionId)
{
    std::shared_ptr<JInetInstance> instance;
    if (findInstance(sessionId, instance) != QvError::eNoError) {
        return nullptr;
    }
    const std::shared_ptr<JInetConfig> config = instance->getConfig();
    if (!config) {
        return nullptr;
    }
    // Aliasing constructor: the returned pointer shares ownership of the whole configuration but
    // points at its IJInetParam part, so the configuration outlives the caller's use even if the
    // session is destroyed.
    return std::shared_ptr<IJInetParam>(config, config.get());
}

int32 JInetInterface::getWpadState(int32 sessionId, uint8& wpadStarted, uint8& wpadUrlFound)
{
    // Both outputs are zeroed first, so every failure reports 0 and 0.
    wpadStarted = 0;
    wpadUrlFound = 0;
    std::shared_ptr<JInetInstance> instance;
    const int32 code = findInstance(sessionId, instance);
    if (code != QvError::eNoError) {
        return code;
    }
    const std::shared_ptr<JInetConfig> config = instance->getConfig();
    if (!config) {
        return QvError::eNotFound;
    }
    bool started = false;
    bool found = false;
    config->getWpadExecutor().getWpadState(started, found);
    // The bools become exactly 0 or 1.
    wpadStarted = started ? 1 : 0;
    wpadUrlFound = found ? 1 : 0;
    return QvError::eNoError;
}

int32 JInetInterface::getCachedSpecSummary(int32 sessionId, bool mask, std::vector<JCachedSpecSummary>& summaries)
{
    summaries.clear();
    std::shared_ptr<JInetInstance> instance;
    const int32 code = findInstance(sessionId, instance);
    if (code != QvError::eNoError) {
        return code;
    }
    const std::shared_ptr<IConnectionSpecStore> store = instance->getSpecStore();
    // A missing record store answers eNoError with an empty list, unlike storeManualSpec, which
    // answers eNotImplemented.
    if (!store) {
        return QvError::eNoError;
    }
    constexpr std::array<int32, 4> kProtocolIndexes = {0, 1, 2, 3};
    for (const int32 protocolIndex : kProtocolIndexes) {
        JCachedSpecSummary summary;
        summary.protocolIndex = protocolIndex;
        // An index the store has nothing for is skipped, so the list may hold fewer than four
        // summaries; each one carries its protocolIndex so the caller can tell which it is.
        if (!store->getCachedSpecSummary(protocolIndex, summary.methodBits, summary.proxyIpv4, summary.proxyPort)) {
            continue;
        }
        // Zero means "none" and stays readable as such.
        if (mask && summary.proxyIpv4 != 0) {
            // XOR with the same mask again restores the value; a value equal to the mask would
            // mask to zero and read as none.
            summary.proxyIpv4 ^= JInetInterfaceSettings::kSpecSummaryAddressMask;
        }
        if (mask && summary.proxyPort != 0) {
            summary.proxyPort ^= JInetInterfaceSettings::kSpecSummaryPortMask;
        }
        summaries.push_back(summary);
    }
    return QvError::eNoError;
}

void JInetInterface::storeManualSpec(QvResult& result, int32 sessionId, const ConnectionSpec& spec)
{
    std::shared_ptr<JInetInstance> instance;
    const int32 code = findInstance(sessionId, instance);
    if (code != QvError::eNoError) {
        // The method returns nothing, so failures are reported through result with this location.
        result = QvResult::errorReturned(code, QV_LOCATION);
        return;
    }
    const std::shared_ptr<IConnectionSpecStore> store = instance->getSpecStore();
    if (!store) {
        result = QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
        return;
    }
    // The store writes its own outcome into result.
    store->storeManualSpec(result, spec);
}

void JInetInterface::joinStrings(QvString& joined, const std::vector<QvString>& parts)
{
    // For example, parts a, b and c give a,b,c; a single part gives that part alone, no parts give
    // an empty string, and commas inside parts are not escaped.
    joined.clear();
    bool first = true;
    for (const QvString& part : parts) {
        if (!first) {
            joined += u",";
        }
        joined += part;
        first = false;
    }
}

} // namespace sockets::jinet
