/*
 * Implements the installer base: it answers the installer id, which JInetInstance runs instead of
 * keeping, and it installs one named service after checking that the host holds nothing under that
 * service's id.
 */
#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kInstallNamedServiceFunction =
    u"sockets::jinet::JInetInstallableServiceBase::installNamedService()";
}

int32 JInetInstallableServiceBase::getServiceId() const
{
    return JInetServiceId::eInstaller;
}

int32 JInetInstallableServiceBase::installNamedService(IJInetServiceHost& host,
                                                       const std::shared_ptr<IJInetService>& service,
                                                       const QvChar* name)
{
    if (!service) {
        return QvError::eNullPointer;
    }
    // A null name would reach the %s format, so it is logged as an empty string.
    const QvChar* shownName = name ? name : u"";
    // The host is asked by id, so any service already under that id, not only this object, leads
    // to eExists.
    if (host.getService(service->getServiceId())) {
        QvDebug::logMessage(1, kInstallNamedServiceFunction, nullptr, u"Service %s already installed", shownName);
        return QvError::eExists;
    }
    QvDebug::logMessage(1, kInstallNamedServiceFunction, nullptr, u"Installing service %s", shownName);
    const int32 code = host.install(service);
    if (code != QvError::eNoError) {
        QvDebug::logMessage(2, kInstallNamedServiceFunction, nullptr, u"Failed to install service %s", shownName);
    }
    return code;
}

} // namespace sockets::jinet
