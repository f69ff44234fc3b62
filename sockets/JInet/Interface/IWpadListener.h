#pragma once
// The side of a WPAD requester (the WPAD script sniffer): how a request made
// through JWpadExecutor::runWpad ends. Exactly one of the three calls comes per
// request, on the requester's own scheduler thread, unless the request is
// cancelled first.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IWpadListener
{
public:
    virtual ~IWpadListener() = default;
    // The URL of the proxy auto-configuration script (never empty).
    virtual void onWpadUrl(const QvString& url) = 0;
    // The discovery failed, or succeeded without a URL (eNotFound).
    virtual void onWpadFailed(const QvResult& result) = 0;
    // The request's time-out passed before any answer, and no URL was ever found.
    virtual void onWpadTimeout() = 0;
};

} // namespace sockets::jinet
