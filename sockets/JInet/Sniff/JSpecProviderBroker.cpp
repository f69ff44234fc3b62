/*
 * Keeps the provider creators and shared dependencies of one library instance behind _section and
 * turns them into providers. _createProvider looks up a creator, checks that it is an
 * IConnectionSpecProviderCreator, asks it for a provider and hands that provider the current
 * configuration, record store and authentication provider. getDirectProvider and getCachedProvider
 * add ports and addresses to it, and _createAndStart also starts it. getOrloProvider goes through
 * _getSingletonProvider, which applies the registry's ForceRescan and ForceVerify values first and
 * then reuses, creates or passes over the singleton by port set; when that yields nothing,
 * getOrloProvider falls back to a direct provider.
 */
#include "sockets/JInet/Sniff/JSpecProviderBroker.h"

#include <algorithm>
#include <utility>

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Interface/IJInetParam.h"
#include "sockets/JInet/Interface/IJInetService.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JInetStorageAccess.h"
#include "sockets/JInet/Sniff/IConnectionSpecProviderCreator.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kOrloProviderName = u"sockets::jinet::JSpecProviderBroker::getOrloProvider()";
constexpr const QvChar* kCleanupFunction = u"sockets::jinet::JSpecProviderBroker::_checkForCleanup()";
constexpr const QvChar* kForceRescan = u"ForceRescan";
constexpr const QvChar* kForceVerify = u"ForceVerify";

bool isSubset(const JSpecProviderBroker::PortList& part, const JSpecProviderBroker::PortList& whole)
{
    // Each value of part is searched linearly in whole, so repeats cost time but change nothing:
    // {80, 80} is a subset of {80}.
    return std::ranges::all_of(part, [&](uint32 port) { return std::ranges::find(whole, port) != whole.end(); });
}
} // namespace

bool JSpecProviderBroker::samePortSet(const PortList& first, const PortList& second)
{
    // Example: {80, 443, 80} and {443, 80} are the same set; {80} and {80, 443} are not, since 443
    // is missing from the first.
    return isSubset(first, second) && isSubset(second, first);
}

JSpecProviderBroker::JSpecProviderBroker() = default;

JSpecProviderBroker::~JSpecProviderBroker() = default;

void JSpecProviderBroker::setConfig(std::shared_ptr<JInetConfig> config)
{
    QvCriticalSectionLock lock(_section);
    _config = std::move(config);
}

void JSpecProviderBroker::setAuthProvider(std::shared_ptr<JAuthProvider> authProvider)
{
    QvCriticalSectionLock lock(_section);
    _authProvider = std::move(authProvider);
}

void JSpecProviderBroker::setSpecStore(std::shared_ptr<IConnectionSpecStore> specStore)
{
    QvCriticalSectionLock lock(_section);
    _specStore = std::move(specStore);
}

std::shared_ptr<JInetConfig> JSpecProviderBroker::getConfig() const
{
    QvCriticalSectionLock lock(_section);
    return _config;
}

std::shared_ptr<JAuthProvider> JSpecProviderBroker::getAuthProvider() const
{
    QvCriticalSectionLock lock(_section);
    return _authProvider;
}

std::shared_ptr<IConnectionSpecStore> JSpecProviderBroker::getSpecStore() const
{
    QvCriticalSectionLock lock(_section);
    return _specStore;
}

int32 JSpecProviderBroker::installCreator(int32 serviceId, const std::shared_ptr<IJInetService>& creator)
{
    // The id range is checked before the pointer, so an empty creator under an out-of-range id
    // gets eNotImplemented.
    if (serviceId < JInetServiceId::eFirstSpecProviderCreator || serviceId > JInetServiceId::eLastSpecProviderCreator) {
        return QvError::eNotImplemented;
    }
    if (!creator) {
        return QvError::eNullPointer;
    }
    QvCriticalSectionLock lock(_section);
    if (!_creators.emplace(serviceId, creator).second) {
        return QvError::eExists;
    }
    return QvError::eNoError;
}

std::shared_ptr<IJInetService> JSpecProviderBroker::getCreator(int32 serviceId) const
{
    QvCriticalSectionLock lock(_section);
    const auto found = _creators.find(serviceId);
    return found != _creators.end() ? found->second : nullptr;
}

int32 JSpecProviderBroker::getOrloProvider(const AddressList& addresses, const PortList& ports,
                                           std::shared_ptr<IConnectionSpecProvider>& provider, bool& isSingleton)
{
    provider.reset();
    isSingleton = false;
    // The creator check takes the lock on its own, before the block below; without creator 100 the
    // singleton is neither checked nor cleaned up.
    if (!getCreator(JInetServiceId::eOrloSpecProviderCreator)) {
        return QvError::eNotImplemented;
    }
    {
        QvCriticalSectionLock lock(_section);
        // Under this lock the path calls getCreator and the get accessors, which take _section
        // again on the same thread.
        _getSingletonProvider(kOrloProviderName, addresses, ports, provider, isSingleton);
    }
    if (provider) {
        return QvError::eNoError;
    }
    QvDebug::logMessage(1, kOrloProviderName, nullptr, u"%s: Port mismatch - returning direct connection spec provider",
                        kOrloProviderName);
    // Reached when a singleton with another port set exists or creator 100 made nothing;
    // isSingleton stays false and the direct provider is not started.
    return getDirectProvider(addresses, ports, provider);
}

int32 JSpecProviderBroker::getDirectProvider(const AddressList& addresses, const PortList& ports,
                                             std::shared_ptr<IConnectionSpecProvider>& provider)
{
    const int32 code = _createProvider(JInetServiceId::eOrloDirectSpecProviderCreator, ports, provider);
    if (qvSucceeded(code)) {
        provider->setPorts(ports);
        provider->addAddresses(addresses);
    }
    return code;
}

int32 JSpecProviderBroker::getCachedProvider(const std::shared_ptr<JAddress>& address, const PortList& ports,
                                             std::shared_ptr<IConnectionSpecProvider>& provider)
{
    const int32 code = _createProvider(JInetServiceId::eOrloCachedSpecProviderCreator, ports, provider);
    if (qvSucceeded(code)) {
        provider->setPorts(ports);
        provider->addAddresses({address});
    }
    return code;
}

void JSpecProviderBroker::shutdown()
{
    QvCriticalSectionLock lock(_section);
    // The creators and the authentication provider stay in place.
    _resetSingleton();
    _config.reset();
    _specStore.reset();
}

int32 JSpecProviderBroker::_createProvider(int32 creatorId, const PortList& ports,
                                           std::shared_ptr<IConnectionSpecProvider>& provider)
{
    provider.reset();
    const std::shared_ptr<IJInetService> kept = getCreator(creatorId);
    if (!kept) {
        return QvError::eNotImplemented;
    }
    const auto creator = std::dynamic_pointer_cast<IConnectionSpecProviderCreator>(kept);
    if (!creator) {
        return QvError::eBadParameter;
    }
    std::shared_ptr<IConnectionSpecProvider> made = creator->create(ports);
    if (!made) {
        return QvError::eNotFound;
    }
    // Each provider receives the values held at this moment; a later setConfig or setSpecStore on
    // the broker does not reach providers already made.
    made->setConfig(getConfig());
    made->setSpecStore(getSpecStore());
    made->setAuthProvider(getAuthProvider());
    provider = std::move(made);
    return QvError::eNoError;
}

int32 JSpecProviderBroker::_createAndStart(int32 creatorId, const AddressList& addresses, const PortList& ports,
                                           std::shared_ptr<IConnectionSpecProvider>& provider)
{
    const int32 code = _createProvider(creatorId, ports, provider);
    if (qvSucceeded(code)) {
        provider->setPorts(ports);
        provider->addAddresses(addresses);
        provider->start();
    }
    return code;
}

void JSpecProviderBroker::_getSingletonProvider(const QvChar* name, const AddressList& addresses,
                                                const PortList& ports,
                                                std::shared_ptr<IConnectionSpecProvider>& provider, bool& isSingleton)
{
    constexpr int32 creatorId = JInetServiceId::eOrloSpecProviderCreator;
    _checkForCleanup();
    // Library parameter kForceMultProv or a set ForceVerify bypasses the singleton: the new
    // provider is started but never stored, so isSingleton stays false.
    if ((_config && _config->getParameter(IJInetParam::kForceMultProv) != 0) || _isForceVerify()) {
        QvDebug::logMessage(1, name, nullptr, u"%s: Creating new connection spec provider", name);
        _createAndStart(creatorId, addresses, ports, provider);
        return;
    }
    if (_singleton) {
        // A singleton serving other ports is kept untouched and provider stays empty, which sends
        // getOrloProvider on to a direct provider.
        if (samePortSet(_singleton->getPorts(), ports)) {
            QvDebug::logMessage(1, name, nullptr, u"%s: Matched the singleton connection spec provider", name);
            // The new addresses go to the shared singleton rather than to a fresh provider.
            _singleton->addAddresses(addresses);
            provider = _singleton;
            isSingleton = true;
        }
        return;
    }
    QvDebug::logMessage(1, name, nullptr, u"%s: Creating the singleton connection spec provider", name);
    _createAndStart(creatorId, addresses, ports, provider);
    // A failed creation stores an empty pointer, so the next request tries to create the singleton
    // again.
    _singleton = provider;
    isSingleton = provider != nullptr;
}

void JSpecProviderBroker::_checkForCleanup()
{
    // Without a configuration there is no key to read, and nothing is reset.
    if (!_config) return;
    const std::shared_ptr<QvRegEntry> key = _config->getStorageAccess().openConnectionInfo();
    if (!key) return;
    int32 forceRescan = 0;
    key->getInt32(kForceRescan, forceRescan, 0);
    if (forceRescan != 0) {
        QvDebug::logMessage(1, kCleanupFunction, nullptr,
                            u"JSpecProviderBroker::_checkForCleanup: Resetting the singleton connection spec provider");
        // The old singleton is stopped here, so unless a force flag is set, the code after this
        // call creates a new singleton for this request.
        _resetSingleton();
    }
    // One write forces one reset.
    key->deleteValue(kForceRescan);
}

bool JSpecProviderBroker::_isForceVerify() const
{
    if (!_config) return false;
    const std::shared_ptr<QvRegEntry> key = _config->getStorageAccess().openConnectionInfo();
    int32 forceVerify = 0;
    // A missing key counts as 0.
    if (key) key->getInt32(kForceVerify, forceVerify, 0);
    return forceVerify != 0;
}

void JSpecProviderBroker::_resetSingleton()
{
    // _singleton is emptied before stop is called, so a second reset finds nothing and no provider
    // is stopped twice.
    if (const std::shared_ptr<IConnectionSpecProvider> singleton = std::exchange(_singleton, nullptr)) {
        singleton->stop();
    }
}

} // namespace sockets::jinet
