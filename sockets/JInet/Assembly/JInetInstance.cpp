/*
 * Implements the per-session service host. install reads a service's id, and keeperOf picks where
 * that id lives: the service is run (installers), stored in a typed member, handed to the
 * configuration, put in the creator map, or passed to the broker. getService follows the same
 * routing back. Some installs also wire services together: the configuration, authentication
 * provider and record store go to the broker, creators get the configuration, provider and broker,
 * and the credentials prompt is joined to the provider's store. The destructor undoes this in
 * dependency order.
 */
#include "sockets/JInet/Assembly/JInetInstance.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/IAddressResolver.h"
#include "sockets/JInet/Assembly/JConnSpecMonitorHost.h"
#include "sockets/JInet/Assembly/JCustomCdaRunnerCreatorBase.h"
#include "sockets/JInet/Assembly/JTestUdpRunnerCreatorBase.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JCredUiAdapter.h"
#include "sockets/JInet/Connect/IJInetConnectionProviderCreatorInit.h"
#include "sockets/JInet/Connect/ISslConnectorFactory.h"
#include "sockets/JInet/Interface/IJInetConnectionSpecSink.h"
#include "sockets/JInet/Interface/IJInetCredentialsAcquirer.h"
#include "sockets/JInet/Interface/IJInetInstallableService.h"
#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/IJInetPersistentStorage.h"
#include "sockets/JInet/Interface/IJInetProductConfig.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"
#include "sockets/JInet/Sniff/IRegMonitorCoordinator.h"

namespace sockets::jinet {

namespace {

// Stores a service in an empty member slot, checking that it is of the slot's kind.
template <typename Service>
int32 storeMember(std::shared_ptr<Service>& member, const std::shared_ptr<IJInetService>& service)
{
    // A taken slot answers eExists before the kind is checked, so a second service of the wrong
    // kind still gets eExists and the first one stays.
    if (member) {
        return QvError::eExists;
    }
    // A service that is not of the slot's kind leaves the slot empty and answers eBadParameter.
    auto typed = std::dynamic_pointer_cast<Service>(service);
    if (!typed) {
        return QvError::eBadParameter;
    }
    member = std::move(typed);
    return QvError::eNoError;
}

// Hands a service to the configuration's setter for its kind.
template <typename Service>
int32 handToConfig(JInetConfig& config, int32 (JInetConfig::*setter)(std::shared_ptr<Service>),
                   const std::shared_ptr<IJInetService>& service)
{
    auto typed = std::dynamic_pointer_cast<Service>(service);
    if (!typed) {
        return QvError::eBadParameter;
    }
    // The setter's own code is returned; whether the configuration refuses a second service of the
    // same kind is up to JInetConfig.
    return (config.*setter)(std::move(typed));
}

bool isIn(int32 serviceId, int32 first, int32 last)
{
    return serviceId >= first && serviceId <= last;
}

// Where the instance keeps a service of an id.
enum class Keeper
{
    none, // run at once (installers)
    member,
    config,
    map,
    broker, // also every id nobody accepts: the broker refuses those
};

// Fixed ids are listed one by one. Any other id goes to the map when it lies between
// eFirstSocketProviderCreator and eTestUdpRunnerCreator inclusive, and to the broker otherwise.
Keeper keeperOf(int32 serviceId)
{
    switch (serviceId) {
    case JInetServiceId::eInstaller:
        return Keeper::none;
    case JInetServiceId::eHostService:
    case JInetServiceId::eCredentialsPrompt:
    case JInetServiceId::eConnectionSpecSink:
    case JInetServiceId::eRegMonitorCoordinator:
    case JInetServiceId::eConfiguration:
    case JInetServiceId::eAuthProvider:
    case JInetServiceId::eCredentialsMonitor:
    case JInetServiceId::eConnectionSpecStore:
    case JInetServiceId::eConnSpecMonitorHost:
        return Keeper::member;
    case JInetServiceId::eFakeSslConnectorFactory:
    case JInetServiceId::eSslConnectorFactory:
    case JInetServiceId::eProductConfig:
    case JInetServiceId::eSocketIoMonitorSource:
    case JInetServiceId::ePersistentStorage:
    case JInetServiceId::eLinkConnectMonitor:
    case JInetServiceId::eAddressResolver:
        return Keeper::config;
    default:
        return isIn(serviceId, JInetServiceId::eFirstSocketProviderCreator, JInetServiceId::eTestUdpRunnerCreator)
                   ? Keeper::map
                   : Keeper::broker;
    }
}

} // namespace

JInetInstance::JInetInstance() = default;

JInetInstance::~JInetInstance()
{
    _credentialsMonitor.reset();
    _hostService.reset();
    // The broker is shut down while the authentication provider, record store and configuration it
    // was given are still alive.
    _broker.shutdown();
    if (_authProvider) {
        if (const std::shared_ptr<IUserCredentialsStore> store = _authProvider->getCredentialsStore()) {
            // The store is reachable only through the provider, so it is shut down before the
            // provider is dropped.
            store->shutdown();
        }
        _authProvider.reset();
    }
    // The monitor host leaves the store's listener slot before the store and the sink go.
    _specMonitorHost.reset();
    _specSink.reset();
    _specStore.reset();
    _credentialsPrompt.reset();
    // The creators hold plain pointers to the configuration: they go first.
    _services.clear();
    _regMonitorCoordinator.reset();
    _config.reset();
}

int32 JInetInstance::install(const std::shared_ptr<IJInetService>& service)
{
    if (!service) {
        return QvError::eNullPointer;
    }
    // The id comes from the service itself, so a service cannot be installed under any id but its
    // own.
    const int32 serviceId = service->getServiceId();
    switch (keeperOf(serviceId)) {
    case Keeper::none: {
        const auto installer = std::dynamic_pointer_cast<IJInetInstallableService>(service);
        if (!installer) {
            return QvError::eBadParameter;
        }
        // An installer is run against this instance and not kept. One built on installNamedService
        // calls back into install for each service it brings, and getService never returns the
        // installer itself.
        return installer->install(*this);
    }
    case Keeper::member:
        return _installMember(serviceId, service);
    case Keeper::config:
        return _installIntoConfig(serviceId, service);
    case Keeper::map:
        return _installIntoMap(serviceId, service);
    case Keeper::broker:
        break;
    }
    // Ids that no keeper accepts end here too; the broker's installCreator decides their answer.
    return _broker.installCreator(serviceId, service);
}

int32 JInetInstance::_installMember(int32 serviceId, const std::shared_ptr<IJInetService>& service)
{
    int32 code = QvError::eNoError;
    switch (serviceId) {
    case JInetServiceId::eHostService:
        return storeMember(_hostService, service);
    case JInetServiceId::eCredentialsPrompt:
        code = storeMember(_credentialsPrompt, service);
        if (code == QvError::eNoError) {
            // Either the prompt or the provider may come first: both installs try the wiring, and
            // it happens on whichever install completes the pair.
            _connectCredentialsPrompt();
        }
        return code;
    case JInetServiceId::eConnectionSpecSink:
        // A duplicate sink answers eExists even when no monitor host is installed, because this
        // check comes first.
        if (_specSink) {
            return QvError::eExists;
        }
        // The sink is fed by the monitor host: without one it would never hear a record.
        if (!_specMonitorHost) {
            return QvError::eNotFound;
        }
        code = storeMember(_specSink, service);
        if (code == QvError::eNoError) {
            _specMonitorHost->setSpecSink(_specSink);
        }
        return code;
    case JInetServiceId::eRegMonitorCoordinator:
        return storeMember(_regMonitorCoordinator, service);
    case JInetServiceId::eConfiguration:
        code = storeMember(_config, service);
        if (code == QvError::eNoError) {
            // Only the broker gets the configuration here; creators already in _services received
            // the configuration pointer when they were installed.
            _broker.setConfig(_config);
        }
        return code;
    case JInetServiceId::eAuthProvider:
        code = storeMember(_authProvider, service);
        if (code == QvError::eNoError) {
            _connectCredentialsPrompt();
            _broker.setAuthProvider(_authProvider);
        }
        return code;
    case JInetServiceId::eCredentialsMonitor:
        return storeMember(_credentialsMonitor, service);
    case JInetServiceId::eConnectionSpecStore:
        code = storeMember(_specStore, service);
        if (code == QvError::eNoError) {
            _broker.setSpecStore(_specStore);
        }
        return code;
    case JInetServiceId::eConnSpecMonitorHost:
        return storeMember(_specMonitorHost, service);
    default:
        return QvError::eNotImplemented;
    }
}

int32 JInetInstance::_installIntoConfig(int32 serviceId, const std::shared_ptr<IJInetService>& service)
{
    // Every service of this keeper lives inside the configuration, so none can be installed before
    // it; eNotFound tells the caller to install the configuration first.
    if (!_config) {
        return QvError::eNotFound;
    }
    JInetConfig& config = *_config;
    switch (serviceId) {
    case JInetServiceId::eFakeSslConnectorFactory:
        return handToConfig(config, &JInetConfig::setFakeSslConnectorFactory, service);
    case JInetServiceId::eSslConnectorFactory:
        return handToConfig(config, &JInetConfig::setSslConnectorFactory, service);
    case JInetServiceId::eProductConfig:
        return handToConfig(config, &JInetConfig::setProductConfig, service);
    case JInetServiceId::eSocketIoMonitorSource:
        return handToConfig(config, &JInetConfig::setIoMonitorSource, service);
    case JInetServiceId::ePersistentStorage:
        return handToConfig(config, &JInetConfig::setPersistentStorage, service);
    case JInetServiceId::eLinkConnectMonitor:
        return handToConfig(config, &JInetConfig::setLinkConnectMonitor, service);
    case JInetServiceId::eAddressResolver:
        return handToConfig(config, &JInetConfig::setAddressResolver, service);
    default:
        return QvError::eNotImplemented;
    }
}

int32 JInetInstance::_installIntoMap(int32 serviceId, const std::shared_ptr<IJInetService>& service)
{
    // This check comes before the kind check, so a duplicate of the wrong kind still answers
    // eExists.
    if (_services.contains(serviceId)) {
        return QvError::eExists;
    }
    // Three ranges share the map: socket-provider creators, CDA runner creators, and every other
    // id that keeperOf sent here.
    if (isIn(serviceId, JInetServiceId::eFirstSocketProviderCreator, JInetServiceId::eLastSocketProviderCreator)) {
        const auto creator = std::dynamic_pointer_cast<IJInetConnectionProviderCreatorInit>(service);
        if (!creator) {
            return QvError::eBadParameter;
        }
        _services.emplace(serviceId, service);
        // The configuration and provider are passed as they stand now, so a creator installed
        // before them receives an empty pointer and is not updated later. These creators get a
        // plain pointer to the configuration, which the destructor's order keeps valid.
        creator->setConfig(_config.get());
        creator->setAuthProviderHolder(_authProvider);
        creator->setSpecProviderBroker(&_broker);
        return QvError::eNoError;
    }
    if (isIn(serviceId, JInetServiceId::eFirstCdaRunnerCreator, JInetServiceId::eLastCdaRunnerCreator)) {
        const auto creator = std::dynamic_pointer_cast<JCustomCdaRunnerCreatorBase>(service);
        if (!creator) {
            return QvError::eBadParameter;
        }
        _services.emplace(serviceId, service);
        // Unlike socket-provider creators, these get shared ownership of the configuration and the
        // provider.
        creator->setConfig(_config);
        creator->setAuthProvider(_authProvider);
        return QvError::eNoError;
    }
    // Any id in the map range outside the two ranges above must be a test UDP runner creator; it
    // gets only the configuration.
    const auto creator = std::dynamic_pointer_cast<JTestUdpRunnerCreatorBase>(service);
    if (!creator) {
        return QvError::eBadParameter;
    }
    _services.emplace(serviceId, service);
    creator->setConfig(_config);
    return QvError::eNoError;
}

void JInetInstance::_connectCredentialsPrompt()
{
    // Does nothing until both the prompt and the provider are installed, and nothing when the
    // provider has no credentials store.
    if (!_credentialsPrompt || !_authProvider) {
        return;
    }
    if (const std::shared_ptr<IUserCredentialsStore> store = _authProvider->getCredentialsStore()) {
        // The store receives an adapter that shares ownership of the prompt, so the prompt lives
        // as long as the store keeps the adapter.
        store->setCredentialsUI(std::make_shared<JCredUiAdapter>(_credentialsPrompt));
    }
}

std::shared_ptr<IJInetService> JInetInstance::getService(int32 serviceId) const
{
    switch (keeperOf(serviceId)) {
    case Keeper::none:
        // Installers are run and never kept, so their id always answers nullptr.
        return nullptr;
    case Keeper::member:
        return _getMember(serviceId);
    case Keeper::config:
        return _getConfigService(serviceId);
    case Keeper::map:
    case Keeper::broker:
        break;
    }
    // Map and broker ids share this path. A broker id is never in the map, so the lookup misses
    // and the broker is asked; a map id whose install was refused also falls through to the
    // broker.
    const auto found = _services.find(serviceId);
    if (found != _services.end()) {
        return found->second;
    }
    return _broker.getCreator(serviceId);
}

std::shared_ptr<IJInetService> JInetInstance::_getMember(int32 serviceId) const
{
    switch (serviceId) {
    case JInetServiceId::eHostService:
        return _hostService;
    case JInetServiceId::eCredentialsPrompt:
        return _credentialsPrompt;
    case JInetServiceId::eConnectionSpecSink:
        return _specSink;
    case JInetServiceId::eRegMonitorCoordinator:
        return _regMonitorCoordinator;
    case JInetServiceId::eConfiguration:
        return _config;
    case JInetServiceId::eAuthProvider:
        return _authProvider;
    case JInetServiceId::eCredentialsMonitor:
        return _credentialsMonitor;
    case JInetServiceId::eConnectionSpecStore:
        return _specStore;
    case JInetServiceId::eConnSpecMonitorHost:
        return _specMonitorHost;
    default:
        return nullptr;
    }
}

std::shared_ptr<IJInetService> JInetInstance::_getConfigService(int32 serviceId) const
{
    if (!_config) {
        return nullptr;
    }
    switch (serviceId) {
    case JInetServiceId::eFakeSslConnectorFactory:
        return _config->getFakeSslConnectorFactory();
    case JInetServiceId::eSslConnectorFactory:
        return _config->getSslConnectorFactory();
    case JInetServiceId::eProductConfig:
        return _config->getProductConfig();
    case JInetServiceId::eSocketIoMonitorSource:
        return _config->getIoMonitorSource();
    case JInetServiceId::ePersistentStorage:
        return _config->getPersistentStorage();
    case JInetServiceId::eLinkConnectMonitor:
        return _config->getLinkConnectMonitor();
    case JInetServiceId::eAddressResolver:
        return _config->getAddressResolver();
    default:
        return nullptr;
    }
}

} // namespace sockets::jinet
