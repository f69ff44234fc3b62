/*
 * Keeps an ordered list of services and nested installers and passes each one to the host's
 * install in turn. Adding a service whose id is already listed replaces that entry in its old
 * position. Installers are always appended, so several installers can be chained.
 */
#include "sockets/JInet/Assembly/JSimpleServiceInstaller.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

int32 JSimpleServiceInstaller::getServiceId() const
{
    return JInetServiceId::eInstaller;
}

int32 JSimpleServiceInstaller::install(IJInetServiceHost& host)
{
    for (const std::shared_ptr<IJInetService>& entry : _entries) {
        const int32 code = host.install(entry);
        if (code > QvError::eNoError) {
            return code;
        }
    }
    return QvError::eNoError;
}

int32 JSimpleServiceInstaller::add(const std::shared_ptr<IJInetService>& service)
{
    // A null service is refused, because getServiceId is called on it at once and on every listed
    // entry later.
    if (!service) {
        return QvError::eNullPointer;
    }
    const int32 serviceId = service->getServiceId();
    if (serviceId != JInetServiceId::eInstaller) {
        // A host replaces a default service (its product configuration) by adding its own.
        const auto sameId = std::find_if(_entries.begin(), _entries.end(), [serviceId](const auto& entry) {
            return entry->getServiceId() == serviceId;
        });
        // Replacing in place keeps the default's position, so the install order stays the same.
        // For example, with entries {A(5), B(7)}, adding C(5) gives {C, B}.
        if (sameId != _entries.end()) {
            *sameId = service;
            return QvError::eNoError;
        }
    }
    _entries.push_back(service);
    return QvError::eNoError;
}

} // namespace sockets::jinet
