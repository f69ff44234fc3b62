/*
 * A service factory in which every creation method fails with eNotImplemented without touching its
 * output pointer, and the proxy-credentials lookup answers false. Each failure carries a message
 * naming the missing component plus the calling method's position, built by notAvailable. Callers
 * in this library treat the result as a creation failure. The installers report it and return its
 * code, the credentials monitor logs it and watches nothing, and the connection-record monitor
 * host reports it for every record and delivers none.
 */
#include "sockets/JInet/Assembly/JInetDefaultServiceFactory.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace sockets::jinet {

namespace {

// eNotImplemented with "<what> is not available in this build" and the caller's location.
QvResult notAvailable(const QvChar* what, int32 line, const char* function)
{
    // The %s takes what; for example, createRegMonitor produces "JRegMonitor is not available in
    // this build".
    QvResult result(QvError::eNotImplemented, u"%s is not available in this build", what);
    // __FILE__ expands here and so always names this file, while line and function come from the
    // caller, so the log points at the factory method that was called rather than at this helper.
    return QvResult::errorReturned(result, __FILE__, line, function);
}

} // namespace

QvResult JInetDefaultServiceFactory::createCredentialsStore(std::shared_ptr<IUserCredentialsStore>&)
{
    return notAvailable(u"JCredentialsStore", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createSystemCredentials(std::shared_ptr<ICredentialsSource>&)
{
    return notAvailable(u"JSystemCredentials", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createSspiHelper(std::shared_ptr<IAuthSspiHelper>&)
{
    return notAvailable(u"JAuthSspiHelper", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createNegotiateAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>&, bool,
                                                                       std::shared_ptr<IAuthFactoryCreator>&)
{
    return notAvailable(u"JNegotiateAuthFactoryCreator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createNtlmAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>&, bool,
                                                                  std::shared_ptr<IAuthFactoryCreator>&)
{
    return notAvailable(u"JNtlmAuthFactoryCreator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createSspiDigestAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>&,
                                                                        std::shared_ptr<IAuthFactoryCreator>&)
{
    return notAvailable(u"JSspiDigestAuthFactoryCreator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createBasicAuthFactoryCreator(std::shared_ptr<IAuthFactoryCreator>&)
{
    return notAvailable(u"JBasicAuthFactoryCreator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createAddressResolver(std::shared_ptr<IAddressResolver>&)
{
    return notAvailable(u"JAddressResolver", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createSslConnectorStage(const std::shared_ptr<linksec::IConnection>&,
                                                             std::shared_ptr<JConnectorStageBase>&)
{
    return notAvailable(u"JSslConnectorStage", __LINE__, __func__);
}

// The int32 selector is never read; every value fails in the same way.
QvResult JInetDefaultServiceFactory::createSocketProviderCreator(int32,
                                                                 std::shared_ptr<IJInetConnectionProviderCreatorInit>&)
{
    return notAvailable(u"The socket-provider creator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createConnectionSpecStore(std::shared_ptr<IConnectionSpecStore>&)
{
    return notAvailable(u"JConnectionSpecStore", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createRegMonitorCoordinator(std::shared_ptr<IRegMonitorCoordinator>&)
{
    return notAvailable(u"JRegMonitorCoordinator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createRegMonitor(std::shared_ptr<IRegMonitor>&)
{
    return notAvailable(u"JRegMonitor", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor>&)
{
    return notAvailable(u"JLinkConnectMonitorWin32", __LINE__, __func__);
}

// Neither the id nor the flag is looked at.
QvResult JInetDefaultServiceFactory::createSpecProviderCreator(int32, bool, std::shared_ptr<IJInetService>&)
{
    return notAvailable(u"The connection-spec provider creator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createExplicitSpecProviderCreator(int32, const std::shared_ptr<JConnectionSpec>&,
                                                                       bool, std::shared_ptr<IJInetService>&)
{
    return notAvailable(u"The explicit connection-spec provider creator", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createConnectionSpec(const ConnectionSpec&, std::shared_ptr<JConnectionSpec>&)
{
    return notAvailable(u"JConnectionSpec", __LINE__, __func__);
}

// With this factory JConnSpecMonitorHost can never deliver a record, because every conversion
// fails.
QvResult JInetDefaultServiceFactory::createFlatConnectionSpec(const JConnectionSpec&, std::shared_ptr<ConnectionSpec>&)
{
    return notAvailable(u"The JConnectionSpec conversion", __LINE__, __func__);
}

bool JInetDefaultServiceFactory::getProxyCredentials(const std::shared_ptr<JConnectionSpec>&, JAuthProvider&,
                                                     JUserCredentials&)
{
    // The credentials argument is left as it came in; JConnSpecMonitorHost then sends its empty
    // credentials to the sink.
    return false;
}

QvResult JInetDefaultServiceFactory::createCustomCdaRunner(const std::shared_ptr<JInetConfig>&, bool,
                                                           const std::shared_ptr<JAuthProvider>&,
                                                           std::shared_ptr<ICustomCdaRunner>&)
{
    // The configuration, flag and provider are all ignored, so the failure does not depend on what
    // the caller passes.
    return notAvailable(u"JCustomCdaRunner", __LINE__, __func__);
}

QvResult JInetDefaultServiceFactory::createTestUdpRunner(const std::shared_ptr<JInetConfig>&,
                                                         std::shared_ptr<ITestUdpRunner>&)
{
    return notAvailable(u"JTestUdpRunner", __LINE__, __func__);
}

} // namespace sockets::jinet
