#pragma once
// Where the installers get the objects of the subsystems built on top of this library
// (connection engine, proxy authentication, proxy discovery and detection). Each call
// answers eNoError with the new object, or a failure with the out pointer left empty.
// JInetServiceFactory holds the one the installers use.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace linksec {
class IConnection;
}

namespace sockets::jinet {

struct ConnectionSpec;
class IAddressResolver;
class IAuthFactoryCreator;
class IAuthSspiHelper;
class IConnectionSpecStore;
class ICredentialsSource;
class ICustomCdaRunner;
class IJInetConnectionProviderCreatorInit;
class IJInetLinkConnectMonitor;
class IJInetService;
class IRegMonitor;
class IRegMonitorCoordinator;
class ITestUdpRunner;
class IUserCredentialsStore;
class JAuthProvider;
class JConnectionSpec;
class JConnectorStageBase;
class JInetConfig;
class JUserCredentials;

class IJInetServiceFactory
{
public:
    virtual ~IJInetServiceFactory() = default;

    // --- Proxy authentication.
    // The persistent credentials store (with its own task pool).
    virtual QvResult createCredentialsStore(std::shared_ptr<IUserCredentialsStore>& store) = 0;
    // The logged-on user's own credentials.
    virtual QvResult createSystemCredentials(std::shared_ptr<ICredentialsSource>& source) = 0;
    virtual QvResult createSspiHelper(std::shared_ptr<IAuthSspiHelper>& helper) = 0;
    // allowSystemCredentials: the creator may offer the logged-on user's credentials.
    virtual QvResult createNegotiateAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                       bool allowSystemCredentials,
                                                       std::shared_ptr<IAuthFactoryCreator>& creator) = 0;
    virtual QvResult createNtlmAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                  bool allowSystemCredentials,
                                                  std::shared_ptr<IAuthFactoryCreator>& creator) = 0;
    virtual QvResult createSspiDigestAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                        std::shared_ptr<IAuthFactoryCreator>& creator) = 0;
    virtual QvResult createBasicAuthFactoryCreator(std::shared_ptr<IAuthFactoryCreator>& creator) = 0;

    // --- Connection engine.
    // The address resolver (service 408).
    virtual QvResult createAddressResolver(std::shared_ptr<IAddressResolver>& resolver) = 0;
    // A TLS connector stage over a new TLS connection.
    virtual QvResult createSslConnectorStage(const std::shared_ptr<linksec::IConnection>& connection,
                                             std::shared_ptr<JConnectorStageBase>& stage) = 0;
    // The socket-provider creator of a service id (108, 110 or 111).
    virtual QvResult createSocketProviderCreator(int32 serviceId,
                                                 std::shared_ptr<IJInetConnectionProviderCreatorInit>& creator) = 0;

    // --- Proxy discovery and connection detection.
    virtual QvResult createConnectionSpecStore(std::shared_ptr<IConnectionSpecStore>& store) = 0;
    virtual QvResult createRegMonitorCoordinator(std::shared_ptr<IRegMonitorCoordinator>& coordinator) = 0;
    virtual QvResult createRegMonitor(std::shared_ptr<IRegMonitor>& monitor) = 0;
    // The link connect monitor (service 407).
    virtual QvResult createLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor>& monitor) = 0;
    // The connection-record provider creator of a service id (100, 101 or 102) for the
    // gateway protocol; with a record, the creator that always offers that record.
    virtual QvResult createSpecProviderCreator(int32 serviceId, bool preferFakeSsl,
                                               std::shared_ptr<IJInetService>& creator) = 0;
    virtual QvResult createExplicitSpecProviderCreator(int32 serviceId, const std::shared_ptr<JConnectionSpec>& spec,
                                                       bool preferFakeSsl,
                                                       std::shared_ptr<IJInetService>& creator) = 0;
    // The library's own connection record from a flat one, and back.
    virtual QvResult createConnectionSpec(const ConnectionSpec& flatSpec, std::shared_ptr<JConnectionSpec>& spec) = 0;
    virtual QvResult createFlatConnectionSpec(const JConnectionSpec& spec,
                                              std::shared_ptr<ConnectionSpec>& flatSpec) = 0;
    // The proxy credentials of the record that the authentication provider knows: true with
    // the record filled in, false when there are none.
    virtual bool getProxyCredentials(const std::shared_ptr<JConnectionSpec>& spec, JAuthProvider& authProvider,
                                     JUserCredentials& credentials) = 0;
    virtual QvResult createCustomCdaRunner(const std::shared_ptr<JInetConfig>& config, bool preferFakeSsl,
                                           const std::shared_ptr<JAuthProvider>& authProvider,
                                           std::shared_ptr<ICustomCdaRunner>& runner) = 0;
    virtual QvResult createTestUdpRunner(const std::shared_ptr<JInetConfig>& config,
                                         std::shared_ptr<ITestUdpRunner>& runner) = 0;
};

} // namespace sockets::jinet
