/*
 * Declares an IJInetServiceFactory whose members override the interface's creators, one
 * declaration for each kind of object the library can be asked to build. Each creator reports
 * through a QvResult and hands its object back through a reference to a shared_ptr, so the caller
 * owns what it gets. getProxyCredentials instead answers bool and fills two objects the caller
 * supplies. Several creators take objects that other creators make, so a caller builds those
 * first.
 */
#pragma once
// The service factory that makes nothing: every call answers eNotImplemented, naming
// the object that could not be made, so an installer that needs one fails clearly
// instead of installing half a service. JInetLibraryServiceFactory derives from it and
// makes what the build holds; fakes in tests derive from it and make only the objects
// their test needs.

#include "sockets/JInet/Interface/IJInetServiceFactory.h"

namespace sockets::jinet {

// Declares no fields, so each call's answer depends only on its arguments and the bodies of these
// overrides.
class JInetDefaultServiceFactory : public IJInetServiceFactory
{
public:
    QvResult createCredentialsStore(std::shared_ptr<IUserCredentialsStore>& store) override;
    QvResult createSystemCredentials(std::shared_ptr<ICredentialsSource>& source) override;
    QvResult createSspiHelper(std::shared_ptr<IAuthSspiHelper>& helper) override;
    // The Negotiate, NTLM and SSPI Digest creators take the helper that createSspiHelper yields,
    // so a caller makes that helper first and passes it to each of them; the Basic creator takes
    // none.
    QvResult createNegotiateAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                               bool allowSystemCredentials,
                                               std::shared_ptr<IAuthFactoryCreator>& creator) override;
    QvResult createNtlmAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper, bool allowSystemCredentials,
                                          std::shared_ptr<IAuthFactoryCreator>& creator) override;
    QvResult createSspiDigestAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                std::shared_ptr<IAuthFactoryCreator>& creator) override;
    QvResult createBasicAuthFactoryCreator(std::shared_ptr<IAuthFactoryCreator>& creator) override;
    QvResult createAddressResolver(std::shared_ptr<IAddressResolver>& resolver) override;
    QvResult createSslConnectorStage(const std::shared_ptr<linksec::IConnection>& connection,
                                     std::shared_ptr<JConnectorStageBase>& stage) override;
    // serviceId selects the creator. JInetInstance keeps a creator in the socket-provider id range
    // only when it casts to IJInetConnectionProviderCreatorInit, which is the type returned here.
    QvResult createSocketProviderCreator(int32 serviceId,
                                         std::shared_ptr<IJInetConnectionProviderCreatorInit>& creator) override;
    QvResult createConnectionSpecStore(std::shared_ptr<IConnectionSpecStore>& store) override;
    QvResult createRegMonitorCoordinator(std::shared_ptr<IRegMonitorCoordinator>& coordinator) override;
    QvResult createRegMonitor(std::shared_ptr<IRegMonitor>& monitor) override;
    QvResult createLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor>& monitor) override;
    QvResult createSpecProviderCreator(int32 serviceId, bool preferFakeSsl,
                                       std::shared_ptr<IJInetService>& creator) override;
    QvResult createExplicitSpecProviderCreator(int32 serviceId, const std::shared_ptr<JConnectionSpec>& spec,
                                               bool preferFakeSsl, std::shared_ptr<IJInetService>& creator) override;
    // These two convert between the flat ConnectionSpec used by the entry points and the library's
    // JConnectionSpec. JInetInterface::createOrloInstallerExplicitSpec relies on
    // createConnectionSpec and passes any failure code back to its caller.
    QvResult createConnectionSpec(const ConnectionSpec& flatSpec, std::shared_ptr<JConnectionSpec>& spec) override;
    QvResult createFlatConnectionSpec(const JConnectionSpec& spec, std::shared_ptr<ConnectionSpec>& flatSpec) override;
    bool getProxyCredentials(const std::shared_ptr<JConnectionSpec>& spec, JAuthProvider& authProvider,
                             JUserCredentials& credentials) override;
    QvResult createCustomCdaRunner(const std::shared_ptr<JInetConfig>& config, bool preferFakeSsl,
                                   const std::shared_ptr<JAuthProvider>& authProvider,
                                   std::shared_ptr<ICustomCdaRunner>& runner) override;
    QvResult createTestUdpRunner(const std::shared_ptr<JInetConfig>& config,
                                 std::shared_ptr<ITestUdpRunner>& runner) override;
};

} // namespace sockets::jinet
