#pragma once
// The service factory of the library as built: it makes the objects of the
// connection engine, proxy authentication and proxy discovery that are part of the
// build, and answers like JInetDefaultServiceFactory (eNotImplemented) for the rest.
// JInetServiceFactory starts with it.

#include "sockets/JInet/Assembly/JInetDefaultServiceFactory.h"

namespace sockets::jinet {

class JInetLibraryServiceFactory : public JInetDefaultServiceFactory
{
public:
    // A new JCredentialsStore (not loaded: the installer sets its configuration and
    // loads it); eNoMemory (2004) when it cannot be made.
    QvResult createCredentialsStore(std::shared_ptr<IUserCredentialsStore>& store) override;
    // A new JSystemCredentials; eNoMemory (2004) when it cannot be made.
    QvResult createSystemCredentials(std::shared_ptr<ICredentialsSource>& source) override;
    // A new JAuthSspiHelper over the process's security library; eNoMemory (2004) when it
    // cannot be made. A helper without a library is still made: its calls then answer
    // SEC_E_SECPKG_NOT_FOUND, which the SSPI sessions report.
    QvResult createSspiHelper(std::shared_ptr<IAuthSspiHelper>& helper) override;
    // A new JNegotiateAuthFactoryCreator over the helper (mask 3 when system credentials
    // are allowed, else 2); eNoMemory (2004) when it cannot be made.
    QvResult createNegotiateAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                               bool allowSystemCredentials,
                                               std::shared_ptr<IAuthFactoryCreator>& creator) override;
    // A new JNtlmAuthFactoryCreator over the helper (mask 2 whatever is allowed);
    // eNoMemory (2004) when it cannot be made.
    QvResult createNtlmAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper, bool allowSystemCredentials,
                                          std::shared_ptr<IAuthFactoryCreator>& creator) override;
    // A new, empty JConnectionSpecStore (service 404; the installer gives it the
    // configuration); eNoMemory (2004) when it cannot be made.
    QvResult createConnectionSpecStore(std::shared_ptr<IConnectionSpecStore>& store) override;
    // The socket-provider creator of 108 (JOrloSocketProviderCreator), 110 (probe) or 111
    // (FFO); eNotImplemented (2018) for any other id (109 has none).
    QvResult createSocketProviderCreator(int32 serviceId,
                                         std::shared_ptr<IJInetConnectionProviderCreatorInit>& creator) override;
    // 100: a JConnSpecProviderOrloCreator (the detecting provider), 101: a
    // JConnSpecProviderOrloCachedCreator, 102: a JConnSpecProviderOrloDirectCreator;
    // eBadParameter (2005) for any other id.
    QvResult createSpecProviderCreator(int32 serviceId, bool preferFakeSsl,
                                       std::shared_ptr<IJInetService>& creator) override;
    // 100, 101, 102: the explicit creator of that id over the record; eBadParameter
    // (2005) for any other id, eNullPointer (2002) without a record.
    QvResult createExplicitSpecProviderCreator(int32 serviceId, const std::shared_ptr<JConnectionSpec>& spec,
                                               bool preferFakeSsl, std::shared_ptr<IJInetService>& creator) override;
    // A new JAddressResolver (service 408).
    QvResult createAddressResolver(std::shared_ptr<IAddressResolver>& resolver) override;
    // A new JRegMonitorCoordinator, its thread started; eNoMemory (2004) when it cannot
    // be made.
    QvResult createRegMonitorCoordinator(std::shared_ptr<IRegMonitorCoordinator>& coordinator) override;
    // A new JRegMonitor; eNoMemory (2004) when it cannot be made.
    QvResult createRegMonitor(std::shared_ptr<IRegMonitor>& monitor) override;
    // A new JLinkConnectMonitorWin32 over the machine's links and routes (not started);
    // eNoMemory (2004) when it cannot be made.
    QvResult createLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor>& monitor) override;
    // A new JSslConnectorStage over the connection; eNoMemory (2004) when it cannot be made.
    QvResult createSslConnectorStage(const std::shared_ptr<linksec::IConnection>& connection,
                                     std::shared_ptr<JConnectorStageBase>& stage) override;
    // A new JConnectionSpec read from the flat record (source Manual).
    QvResult createConnectionSpec(const ConnectionSpec& flatSpec, std::shared_ptr<JConnectionSpec>& spec) override;
    QvResult createFlatConnectionSpec(const JConnectionSpec& spec, std::shared_ptr<ConnectionSpec>& flatSpec) override;
    // A new JSspiDigestAuthFactoryCreator over the helper; eNoMemory (2004) when it cannot
    // be made.
    QvResult createSspiDigestAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                std::shared_ptr<IAuthFactoryCreator>& creator) override;
    // A new JBasicAuthFactoryCreator; eNoMemory (2004) when it cannot be made.
    QvResult createBasicAuthFactoryCreator(std::shared_ptr<IAuthFactoryCreator>& creator) override;
    // The credentials that the provider's credentials store holds for the proxy of the
    // record (JConnSpecHelper).
    bool getProxyCredentials(const std::shared_ptr<JConnectionSpec>& spec, JAuthProvider& authProvider,
                             JUserCredentials& credentials) override;
    // A new JCustomCdaRunner over the configuration, the gateway protocol (preferring
    // its fake TLS when asked) and the authentication provider; eNullPointer without a
    // configuration, eNoMemory (2004) when it cannot be made.
    QvResult createCustomCdaRunner(const std::shared_ptr<JInetConfig>& config, bool preferFakeSsl,
                                   const std::shared_ptr<JAuthProvider>& authProvider,
                                   std::shared_ptr<ICustomCdaRunner>& runner) override;
    // A new JTestUdpRunner over the configuration; eNullPointer without one,
    // eNoMemory (2004) when it cannot be made.
    QvResult createTestUdpRunner(const std::shared_ptr<JInetConfig>& config,
                                 std::shared_ptr<ITestUdpRunner>& runner) override;
};

} // namespace sockets::jinet
