#pragma once
// Service 401: the configuration that every part of one library instance reads.
// It holds the parameter table, the services the instance hands to it (product
// configuration, persistent storage, link connect monitor, address resolver, TLS
// connector factories, socket I/O monitor source), the proxy sniffer creators and
// script processor creators, the connect semaphore, the storage access and the
// WPAD executor.
//
// Its constructor and the making of the sniffer and script processor creators,
// which need the sniffers' concrete creators, are defined with the library's
// assembly (sockets/JInet/Assembly/JInetConfigCreators.cpp).
//
// The instance sets each service once while it is set up; afterwards the
// configuration is read from scheduler and worker threads without a lock.

#include <array>
#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetParam.h"
#include "sockets/JInet/Interface/IJInetService.h"
#include "sockets/JInet/Interface/JInetConfigReference.h"
#include "sockets/JInet/Interface/JInetStorageAccess.h"
#include "sockets/JInet/Interface/JWpadExecutor.h"
#include "sockets/JScheduler/IJSocketCreator.h"

namespace sockets::jscheduler {
class JAsyncSemaphore;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class IAddressResolver;
class IJInetLinkConnectMonitor;
class IJInetPersistentStorage;
class IJInetProductConfig;
class IJInetIoMonitorSource;
class IProxyDiscoveryFactory;
class IProxySnifferCreator;
class IScriptProcessorCreator;
class ISslConnectorFactory;

class JInetConfig : public IJInetService, public IJInetParam, public std::enable_shared_from_this<JInetConfig>
{
public:
    using SnifferCreatorList = std::vector<std::shared_ptr<IProxySnifferCreator>>;
    using ScriptProcessorCreatorList = std::vector<std::shared_ptr<IScriptProcessorCreator>>;

    // Logs its creation, sets the parameter defaults and makes the sniffer and
    // script processor creators. The sniffers and processors they make come
    // from the discovery factory; without one, from JProxyDiscoveryFactory,
    // which makes the browser and stored-list sniffers.
    explicit JInetConfig(std::shared_ptr<IProxyDiscoveryFactory> discoveryFactory = nullptr);
    ~JInetConfig() override;
    JInetConfig(const JInetConfig&) = delete;
    JInetConfig& operator=(const JInetConfig&) = delete;

    int32 getServiceId() const override;

    // --- IJInetParam ---
    int32 setParameter(int32 index, int32 value) override;
    int32 setParameterText(int32 index, const QvString& text) override;
    int32 getParameter(int32 index) const override;
    std::span<const QvChar* const> getParameterNames() const override;

    // --- Services, set once by the instance: eExists when the slot is taken
    // (the first service stays), else eNoError (eNullPointer for an empty one).
    int32 setIoMonitorSource(std::shared_ptr<IJInetIoMonitorSource> source);
    int32 setFakeSslConnectorFactory(std::shared_ptr<ISslConnectorFactory> factory);
    int32 setSslConnectorFactory(std::shared_ptr<ISslConnectorFactory> factory);
    // Also hands the storage to the storage access.
    int32 setPersistentStorage(std::shared_ptr<IJInetPersistentStorage> storage);
    // Also hands the product configuration to the storage access.
    int32 setProductConfig(std::shared_ptr<IJInetProductConfig> productConfig);
    // The monitor is given this configuration before it is stored.
    int32 setLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor> monitor);
    int32 setAddressResolver(std::shared_ptr<IAddressResolver> resolver);

    // Empty while unset.
    std::shared_ptr<IJInetIoMonitorSource> getIoMonitorSource() const;
    std::shared_ptr<ISslConnectorFactory> getFakeSslConnectorFactory() const;
    std::shared_ptr<ISslConnectorFactory> getSslConnectorFactory() const;
    std::shared_ptr<IJInetPersistentStorage> getPersistentStorage() const;
    std::shared_ptr<IJInetProductConfig> getProductConfig() const;
    std::shared_ptr<IJInetLinkConnectMonitor> getLinkConnectMonitor() const;
    std::shared_ptr<IAddressResolver> getAddressResolver() const;
    bool hasFakeSslConnectorFactory() const;
    bool hasSslConnectorFactory() const;
    bool hasLinkConnectMonitor() const;

    // All proxy sniffer creators: "IE", "IE script", "Firefox", "Firefox script",
    // "Netscape", "Netscape script", "Registry", "WPAD script". The creators work
    // over this configuration once a shared pointer owns it; used before that,
    // or after it is gone, they answer eBadState.
    std::shared_ptr<const SnifferCreatorList> getSnifferCreators() const;
    // The creators of the direct sniffers: "IE", "Firefox", "Netscape", "Registry".
    std::shared_ptr<const SnifferCreatorList> getDirectSnifferCreators() const;
    // The creator of the TCP-table sniffer ("Dynamic"), in neither list: only the
    // wizard's custom detection asks for it.
    const std::shared_ptr<IProxySnifferCreator>& getSnmpSnifferCreator() const;
    // The script parser creator, then the WinHTTP script processor creator.
    const ScriptProcessorCreatorList& getScriptProcessorCreators() const;

    JInetStorageAccess& getStorageAccess();
    JWpadExecutor& getWpadExecutor();
    // Two permits: how many multi-address connect coordinators of the instance
    // (JCifoConnectCoordinator with more than one address) start directors at once.
    // The single-address coordinators never take it.
    const std::shared_ptr<jscheduler::JAsyncSemaphore>& getConnectSemaphore() const;

    // --- The product configuration's settings. Asked before it is set, they log
    // an assertion and answer what cannot do harm: root -1 (no registry root),
    // empty texts, the user's own credentials not offered, no TLS for direct.
    int32 getRegistryRoot() const;
    const QvString& getRegistryKey() const;
    const QvString& getProductUrl() const;
    bool disableSystemCredentials() const;
    bool useSslForDirect() const;

    // "." and the domain of the product's servers.
    QvString getDomainSuffix() const;

    // New socket creators bound to the current I/O monitor source (none while
    // service 301 is not installed): TCP sockets get TCP_NODELAY and SO_KEEPALIVE,
    // and SO_REUSEADDR with the flag; UDP sockets get no options.
    std::shared_ptr<jscheduler::IJSocketCreator> createTcpSocketCreator(bool reuseAddress) const;
    std::shared_ptr<jscheduler::IJSocketCreator> createUdpSocketCreator() const;

private:
    void _createSnifferCreators();
    void _createScriptProcessorCreators();
    // The product configuration; null, after logging an assertion, while unset.
    const IJInetProductConfig* _requireProductConfig(const char* function) const;

    std::shared_ptr<IJInetIoMonitorSource> _ioMonitorSource;
    std::shared_ptr<ISslConnectorFactory> _fakeSslConnectorFactory;
    std::shared_ptr<ISslConnectorFactory> _sslConnectorFactory;
    std::shared_ptr<IJInetPersistentStorage> _persistentStorage;
    std::shared_ptr<IJInetProductConfig> _productConfig;
    std::shared_ptr<IJInetLinkConnectMonitor> _linkConnectMonitor;
    std::shared_ptr<IAddressResolver> _addressResolver;
    JInetStorageAccess _storageAccess;
    std::shared_ptr<IProxyDiscoveryFactory> _discoveryFactory;
    std::shared_ptr<SnifferCreatorList> _directSnifferCreators;
    std::shared_ptr<SnifferCreatorList> _snifferCreators;
    std::shared_ptr<IProxySnifferCreator> _snmpSnifferCreator;
    ScriptProcessorCreatorList _scriptProcessorCreators;
    std::array<int32, kParameterCount> _parameters;
    std::shared_ptr<jscheduler::JAsyncSemaphore> _connectSemaphore;
    JWpadExecutor _wpadExecutor;
    // Binds the creators' reference once a shared pointer owns this configuration.
    void _bindCreatorReference() const;

    // What the creators hold of this configuration: bound to its owner when one
    // of the creator lists is first handed out, so that a creator's call keeps
    // the configuration alive to its end and a processor that keeps it owns it.
    const std::shared_ptr<JInetConfigReference> _creatorReference;
};

} // namespace sockets::jinet
