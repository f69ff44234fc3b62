#pragma once
// The base of every service that a library instance shares among its parts. A service
// is installed into an instance once under its fixed id and then looked up by that id.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IJInetService
{
public:
    virtual ~IJInetService() = default;
    // The service's fixed id (JInetServiceIds); 0 for installers, which are run, not kept.
    virtual int32 getServiceId() const = 0;
};

} // namespace sockets::jinet
