#pragma once
// Receives the one address an address source chose for a connect, or why there is
// none; on the scheduler thread the source was started on.

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

class IAddressTarget
{
public:
    virtual ~IAddressTarget() = default;
    // In network order.
    virtual void ipv4Address(jscheduler::Ipv4Address address) = 0;
    virtual void ipv6Address(const jscheduler::Ipv6Address& address) = 0;
    virtual void addressFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
