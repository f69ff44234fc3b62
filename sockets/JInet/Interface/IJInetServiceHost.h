#pragma once
// What services and installers see of a library instance: install a service, look one up.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IJInetService;

class IJInetServiceHost
{
public:
    virtual ~IJInetServiceHost() = default;
    // Installs a service, or runs an installer (id 0) at once without keeping it.
    // eNoError, eNullPointer for an empty pointer, eExists when the id is taken,
    // eNotFound when a service it depends on (the configuration, 405 for 302) is missing,
    // eNotImplemented for an id nobody accepts, or an installer's own code.
    virtual int32 install(const std::shared_ptr<IJInetService>& service) = 0;
    // The service installed under the id, or an empty pointer.
    virtual std::shared_ptr<IJInetService> getService(int32 serviceId) const = 0;
};

} // namespace sockets::jinet
