#pragma once
// The answer of one proxy name lookup, on the scheduler thread.

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

class IProxyResolveListener
{
public:
    virtual ~IProxyResolveListener() = default;
    // The first IPv4 address (0 for none) and the first IPv6 address (all zero
    // for none) of the answer.
    virtual void onResolved(jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address& ipv6) = 0;
    virtual void onResolveFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
