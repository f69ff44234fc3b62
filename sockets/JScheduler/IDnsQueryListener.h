#pragma once
// Receives the answer of an asynchronous name lookup, on the scheduler thread
// that asked for it.

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler {

class IDnsQueryListener
{
public:
    virtual ~IDnsQueryListener() = default;
    // The addresses found, in the resolver's order; at least one list is not empty.
    virtual void onQueryDone(const Ipv4List& ipv4, const Ipv6List& ipv6) = 0;
    virtual void onQueryFailed(const QvResult& result) = 0;
};

} // namespace sockets::jscheduler
