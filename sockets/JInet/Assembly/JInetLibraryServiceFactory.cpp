/*
 * Builds the library's concrete services behind the JInetDefaultServiceFactory interface. Each
 * create method makes one object into the caller's shared_ptr out parameter and answers a
 * QvResult. Most of them go through makeService, which turns an allocation failure into an
 * eNoMemory result so that std::bad_alloc does not leave the call. Methods keyed by a service id
 * pick the concrete class with a switch: the socket-provider creator hands ids it does not know to
 * the base class, while the spec-provider creators reject them with eBadParameter. The runner
 * methods check the configuration first, and the CDA runner's gateway protocol is built before the
 * runner that takes it.
 */
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"

#include <new>
#include <utility>

#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"
#include "sockets/JInet/Assembly/JSocketProviderCreators.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryCreators.h"
#include "sockets/JInet/Auth/JSystemCredentials.h"
#include "sockets/JInet/Cda/JCustomCdaRunner.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Connect/JSslConnectorStage.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "sockets/JInet/Sniff/JLinkConnectMonitorWin32.h"
#include "sockets/JInet/Sniff/JRegMonitor.h"
#include "sockets/JInet/Sniff/JRegMonitorCoordinator.h"
#include "sockets/JInet/Sniff/JTestUdpRunner.h"
#include "sockets/JInet/Values/JConnSpecHelper.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {
namespace {

// A new Made from the arguments into made; eNoMemory (2004) "Allocation failure" when
// it cannot be had.
template <class Made, class Target, class... Arguments>
QvResult makeService(std::shared_ptr<Target>& made, Arguments&&... arguments)
{
    // Only std::bad_alloc is caught, so any other exception from Made's constructor passes to the
    // caller. Because the throw comes before the assignment, made keeps whatever it held before
    // the call.
    try {
        // The arguments are forwarded, so rvalues reach the constructor as rvalues. The out
        // pointer, typed by an interface, is replaced only once the object is fully made,
        // converting from shared_ptr<Made> to shared_ptr<Target>.
        made = std::make_shared<Made>(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

} // namespace

QvResult JInetLibraryServiceFactory::createCredentialsStore(std::shared_ptr<IUserCredentialsStore>& store)
{
    // The credentials store and every other one-line creator below make a single object with
    // makeService. An allocation failure answers eNoMemory and leaves the out pointer as it was.
    return makeService<JCredentialsStore>(store);
}

QvResult JInetLibraryServiceFactory::createSystemCredentials(std::shared_ptr<ICredentialsSource>& source)
{
    return makeService<JSystemCredentials>(source);
}

QvResult JInetLibraryServiceFactory::createConnectionSpecStore(std::shared_ptr<IConnectionSpecStore>& store)
{
    return makeService<JConnectionSpecStore>(store);
}

QvResult JInetLibraryServiceFactory::createSocketProviderCreator(
    int32 serviceId, std::shared_ptr<IJInetConnectionProviderCreatorInit>& creator)
{
    // Unlike makeService, this try covers the whole switch. An allocation failure thrown inside
    // makeProbe, makeFfo or the base-class call is therefore also turned into eNoMemory.
    try {
        switch (serviceId) {
        case JInetServiceId::eOrloSocketProviderCreator:
            creator = std::make_shared<JOrloSocketProviderCreator>();
            break;
        case JInetServiceId::eProbeSocketProviderCreator:
            creator = JSimpleSocketProviderCreator::makeProbe();
            break;
        case JInetServiceId::eFfoSocketProviderCreator:
            creator = JSimpleSocketProviderCreator::makeFfo();
            break;
        default:
            // Every id without a case here goes to the base class, and its answer is returned as
            // it stands. Returning inside the try skips the eNoError below, so the base class's
            // code is never overwritten.
            return JInetDefaultServiceFactory::createSocketProviderCreator(serviceId, creator);
        }
    } catch (const std::bad_alloc&) {
        return QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult JInetLibraryServiceFactory::createSpecProviderCreator(int32 serviceId, bool preferFakeSsl,
                                                               std::shared_ptr<IJInetService>& creator)
{
    // Each case returns straight from makeService, so there is no fall-through. preferFakeSsl goes
    // unchanged to whichever creator is made.
    switch (serviceId) {
    case JInetServiceId::eOrloSpecProviderCreator:
        return makeService<JConnSpecProviderOrloCreator>(creator, preferFakeSsl);
    case JInetServiceId::eOrloCachedSpecProviderCreator:
        return makeService<JConnSpecProviderOrloCachedCreator>(creator, preferFakeSsl);
    case JInetServiceId::eOrloDirectSpecProviderCreator:
        return makeService<JConnSpecProviderOrloDirectCreator>(creator, preferFakeSsl);
    default:
        // On an unknown id nothing is made and creator keeps its previous value.
        return QvResult::makeError(QvError::eBadParameter, u"No connection-spec provider creator of that id",
                                   QV_LOCATION);
    }
}

QvResult JInetLibraryServiceFactory::createExplicitSpecProviderCreator(int32 serviceId,
                                                                       const std::shared_ptr<JConnectionSpec>& spec,
                                                                       bool preferFakeSsl,
                                                                       std::shared_ptr<IJInetService>& creator)
{
    // The record is checked before the id. For example, an empty record together with an unknown
    // id answers eNullPointer, not eBadParameter.
    if (!spec) {
        return QvResult::makeError(QvError::eNullPointer, u"No connection spec", QV_LOCATION);
    }
    // The cases mirror createSpecProviderCreator one for one, with the Explicit classes taking the
    // record ahead of the flag.
    switch (serviceId) {
    case JInetServiceId::eOrloSpecProviderCreator:
        return makeService<JConnSpecProviderOrloExplicitCreator>(creator, spec, preferFakeSsl);
    case JInetServiceId::eOrloCachedSpecProviderCreator:
        return makeService<JConnSpecProviderOrloExplicitCachedCreator>(creator, spec, preferFakeSsl);
    case JInetServiceId::eOrloDirectSpecProviderCreator:
        return makeService<JConnSpecProviderOrloExplicitDirectCreator>(creator, spec, preferFakeSsl);
    default:
        return QvResult::makeError(QvError::eBadParameter, u"No connection-spec provider creator of that id",
                                   QV_LOCATION);
    }
}

QvResult JInetLibraryServiceFactory::createAddressResolver(std::shared_ptr<IAddressResolver>& resolver)
{
    // As with the other creators, an allocation failure here answers eNoMemory rather than
    // throwing.
    return makeService<JAddressResolver>(resolver);
}

QvResult JInetLibraryServiceFactory::createRegMonitorCoordinator(std::shared_ptr<IRegMonitorCoordinator>& coordinator)
{
    return makeService<JRegMonitorCoordinator>(coordinator);
}

QvResult JInetLibraryServiceFactory::createRegMonitor(std::shared_ptr<IRegMonitor>& monitor)
{
    return makeService<JRegMonitor>(monitor);
}

QvResult JInetLibraryServiceFactory::createLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor>& monitor)
{
    return makeService<JLinkConnectMonitorWin32>(monitor);
}

QvResult JInetLibraryServiceFactory::createSslConnectorStage(const std::shared_ptr<linksec::IConnection>& connection,
                                                             std::shared_ptr<JConnectorStageBase>& stage)
{
    return makeService<JSslConnectorStage>(stage, connection);
}

QvResult JInetLibraryServiceFactory::createSspiHelper(std::shared_ptr<IAuthSspiHelper>& helper)
{
    return makeService<JAuthSspiHelper>(helper);
}

QvResult JInetLibraryServiceFactory::createNegotiateAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                                       bool allowSystemCredentials,
                                                                       std::shared_ptr<IAuthFactoryCreator>& creator)
{
    // allowSystemCredentials is passed on to the Negotiate creator here, while the NTLM creator
    // below does not receive it.
    return makeService<JNegotiateAuthFactoryCreator>(creator, helper, allowSystemCredentials);
}

// The second parameter is unnamed and unused, so the NTLM creator is built from the helper alone
// whatever the caller allows.
QvResult JInetLibraryServiceFactory::createNtlmAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper, bool,
                                                                  std::shared_ptr<IAuthFactoryCreator>& creator)
{
    return makeService<JNtlmAuthFactoryCreator>(creator, helper);
}

QvResult JInetLibraryServiceFactory::createSspiDigestAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                                        std::shared_ptr<IAuthFactoryCreator>& creator)
{
    return makeService<JSspiDigestAuthFactoryCreator>(creator, helper);
}

QvResult JInetLibraryServiceFactory::createBasicAuthFactoryCreator(std::shared_ptr<IAuthFactoryCreator>& creator)
{
    return makeService<JBasicAuthFactoryCreator>(creator);
}

QvResult JInetLibraryServiceFactory::createConnectionSpec(const ConnectionSpec& flatSpec,
                                                          std::shared_ptr<JConnectionSpec>& spec)
{
    // Unlike the creators above, this one does not use makeService. fromConnectionSpec builds a
    // value, which make_shared copies or moves into a new shared object. Once the call returns,
    // the answer is always eNoError.
    spec = std::make_shared<JConnectionSpec>(JConnectionSpec::fromConnectionSpec(flatSpec));
    return QvResult(QvError::eNoError);
}

QvResult JInetLibraryServiceFactory::createFlatConnectionSpec(const JConnectionSpec& spec,
                                                              std::shared_ptr<ConnectionSpec>& flatSpec)
{
    // The pointer that toConnectionSpec answers is stored as it is, and the result is eNoError
    // whatever it holds.
    flatSpec = spec.toConnectionSpec();
    return QvResult(QvError::eNoError);
}

bool JInetLibraryServiceFactory::getProxyCredentials(const std::shared_ptr<JConnectionSpec>& spec,
                                                     JAuthProvider& authProvider, JUserCredentials& credentials)
{
    // The helper lives only for this call. credentials is written only after acquireCredentials
    // succeeds, so a false answer leaves it with its previous contents.
    JConnSpecHelper helper(spec);
    if (!helper.acquireCredentials(authProvider)) return false;
    helper.copyCredentials(credentials);
    return true;
}

QvResult JInetLibraryServiceFactory::createCustomCdaRunner(const std::shared_ptr<JInetConfig>& config,
                                                           bool preferFakeSsl,
                                                           const std::shared_ptr<JAuthProvider>& authProvider,
                                                           std::shared_ptr<ICustomCdaRunner>& runner)
{
    // The configuration is checked before anything is made, so a missing one costs no allocation
    // and leaves runner unchanged.
    if (!config) return QvResult::makeError(QvError::eNullPointer, u"No configuration", QV_LOCATION);
    std::shared_ptr<JInetProtocolOrlo> protocol;
    // The protocol is made first and its failure is returned as is. If the runner then cannot be
    // made, runner stays unchanged and the protocol is released with this local pointer.
    const QvResult made = makeService<JInetProtocolOrlo>(protocol, preferFakeSsl);
    if (made.failed()) return made;
    // preferFakeSsl reaches only the protocol, not the runner. The runner receives the
    // configuration, the new protocol and the authentication provider.
    return makeService<JCustomCdaRunner>(runner, config, protocol, authProvider);
}

QvResult JInetLibraryServiceFactory::createTestUdpRunner(const std::shared_ptr<JInetConfig>& config,
                                                         std::shared_ptr<ITestUdpRunner>& runner)
{
    // The same configuration check as the CDA runner. A test UDP runner needs no protocol object.
    if (!config) return QvResult::makeError(QvError::eNullPointer, u"No configuration", QV_LOCATION);
    return makeService<JTestUdpRunner>(runner, config);
}

} // namespace sockets::jinet
