/*
 * Supplies JOrloInstallerBase with spec provider creators that the service factory builds around
 * the one connection record given at construction, so services 100 to 102 all work from that same
 * record.
 */
#include "sockets/JInet/Assembly/JOrloInstallerExplicitSpec.h"

#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"

namespace sockets::jinet {

// The record is moved in and then handed to every creator made later.
JOrloInstallerExplicitSpec::JOrloInstallerExplicitSpec(std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl)
    : JOrloInstallerBase(preferFakeSsl)
    , _spec(std::move(spec))
{
}

QvResult JOrloInstallerExplicitSpec::_createSpecProviderCreator(int32 serviceId,
                                                                std::shared_ptr<IJInetService>& creator)
{
    return JInetServiceFactory::get()->createExplicitSpecProviderCreator(serviceId, _spec, _getPreferFakeSsl(),
                                                                         creator);
}

} // namespace sockets::jinet
