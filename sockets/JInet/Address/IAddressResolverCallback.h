#pragma once
// Receives the answer of the address resolver service, on one of the resolver's
// own threads: implementations hand it on to their users' threads.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

class IAddressResolverCallback
{
public:
    virtual ~IAddressResolverCallback() = default;
    // The addresses of the host, in the order the system resolver gave them.
    virtual void onResolved(const QvString& host, const jscheduler::Ipv4List& ipv4,
                            const jscheduler::Ipv6List& ipv6) = 0;
    virtual void onResolveFailed(const QvString& host, const QvResult& result) = 0;
};

} // namespace sockets::jinet
