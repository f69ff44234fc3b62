#pragma once
// The address resolver service of a library instance (JInetServiceId::eAddressResolver,
// 408): looks host names up away from the caller's thread and reports each lookup
// once to its callback, on a thread of its own.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IAddressResolverCallback;

class IAddressResolver : public IJInetService
{
public:
    // Starts the lookup and returns. The callback, when it still exists then, gets
    // exactly one of onResolved or onResolveFailed, possibly before this returns
    // (when the lookup cannot be started).
    virtual void resolve(const QvString& host, std::weak_ptr<IAddressResolverCallback> callback) = 0;
};

} // namespace sockets::jinet
