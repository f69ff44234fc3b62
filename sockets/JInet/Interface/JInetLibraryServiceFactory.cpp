/*
 * Builds the library's helper objects and hands each back through an out-parameter, with a
 * QvResult for the outcome. The SSPI helper, the address resolver and the SSL connector stage are
 * made with make_shared, and an allocation failure there comes back as eNoMemory rather than as an
 * exception. The two connection-spec methods convert between the flat ConnectionSpec and
 * JConnectionSpec, one in each direction. getProxyCredentials wraps the spec in a JConnSpecHelper,
 * which must first acquire credentials from the auth provider before they can be copied out.
 */
#include "sockets/JInet/Interface/JInetLibraryServiceFactory.h"

#include <new>

#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Connect/JSslConnectorStage.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JConnSpecHelper.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

QvResult JInetLibraryServiceFactory::createSspiHelper(std::shared_ptr<IAuthSspiHelper>& helper)
{
    try {
        // The out-parameter is assigned only after construction succeeds, so on failure it keeps
        // whatever it held before.
        helper = std::make_shared<JAuthSspiHelper>();
    } catch (const std::bad_alloc&) {
        return QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult JInetLibraryServiceFactory::createAddressResolver(std::shared_ptr<IAddressResolver>& resolver)
{
    try {
        resolver = std::make_shared<JAddressResolver>();
    } catch (const std::bad_alloc&) {
        return QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult JInetLibraryServiceFactory::createSslConnectorStage(const std::shared_ptr<linksec::IConnection>& connection,
                                                             std::shared_ptr<JConnectorStageBase>& stage)
{
    try {
        stage = std::make_shared<JSslConnectorStage>(connection);
    } catch (const std::bad_alloc&) {
        return QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult JInetLibraryServiceFactory::createConnectionSpec(const ConnectionSpec& flatSpec,
                                                          std::shared_ptr<JConnectionSpec>& spec)
{
    // The converted value is placed in a new shared JConnectionSpec that replaces whatever spec
    // held.
    spec = std::make_shared<JConnectionSpec>(JConnectionSpec::fromConnectionSpec(flatSpec));
    return QvResult(QvError::eNoError);
}

QvResult JInetLibraryServiceFactory::createFlatConnectionSpec(const JConnectionSpec& spec,
                                                              std::shared_ptr<ConnectionSpec>& flatSpec)
{
    flatSpec = spec.toConnectionSpec();
    return QvResult(QvError::eNoError);
}

bool JInetLibraryServiceFactory::getProxyCredentials(const std::shared_ptr<JConnectionSpec>& spec,
                                                     JAuthProvider& authProvider, JUserCredentials& credentials)
{
    JConnSpecHelper helper(spec);
    // When acquisition fails, the credentials argument is left untouched and false is returned.
    if (!helper.acquireCredentials(authProvider)) return false;
    helper.copyCredentials(credentials);
    return true;
}

} // namespace sockets::jinet
