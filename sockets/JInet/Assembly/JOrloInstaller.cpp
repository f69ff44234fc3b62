/*
 * Supplies JOrloInstallerBase with the service factory's standard spec provider creators, one for
 * each of services 100 to 102, each built with the stored preferFakeSsl flag.
 */
#include "sockets/JInet/Assembly/JOrloInstaller.h"

#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"

namespace sockets::jinet {

JOrloInstaller::JOrloInstaller(bool preferFakeSsl)
    : JOrloInstallerBase(preferFakeSsl)
{
}

QvResult JOrloInstaller::_createSpecProviderCreator(int32 serviceId, std::shared_ptr<IJInetService>& creator)
{
    return JInetServiceFactory::get()->createSpecProviderCreator(serviceId, _getPreferFakeSsl(), creator);
}

} // namespace sockets::jinet
