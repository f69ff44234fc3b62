#pragma once
// Receives the answer of JAddress::resolve on the requester's own scheduler thread.

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

class IAddressResolvedCallback
{
public:
    virtual ~IAddressResolvedCallback() = default;
    // The first IPv4 address found (0 when there is none; then ipv6 is not zero) and
    // the first IPv6 address found (zero when there is none).
    virtual void onAddressResolved(jscheduler::Ipv4Address ipv4, jscheduler::Ipv6Address ipv6) = 0;
    virtual void onAddressResolveFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
