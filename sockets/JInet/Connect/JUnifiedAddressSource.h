#pragma once
// Turns a server address (host name, initial IPv4 and IPv6) and three options into
// the one address to connect to:
//   byName  - the host name is to be resolved (when there is one);
//   ipv6    - connect over IPv6 (an IPv4 address becomes its NAT64 form 64:ff9b::a.b.c.d);
//   strict  - no fallback to the other form of address.
// Failures: eNotFound (2008) "Missing hostname", "Missing IPv4 address", "Missing IPv6
// address", "Cannot obtain an IPv6 address"; eBadProtocol (2025) "IPv6 address not
// available", "IPv4 address not available" when the resolved answer lacks the family;
// the resolver's own failure (strict, or nothing to fall back to).
//
// Held by std::shared_ptr (the address answers it through a weak reference); used on
// the scheduler thread of its start.

#include <memory>

#include "sockets/JInet/Address/IAddressResolvedCallback.h"
#include "sockets/JInet/Connect/IAddressSource.h"

namespace sockets::jinet {

class JAddress;

class JUnifiedAddressSource final : public IAddressSource,
                                    public IAddressResolvedCallback,
                                    public std::enable_shared_from_this<JUnifiedAddressSource>
{
public:
    JUnifiedAddressSource(std::shared_ptr<JAddress> address, bool byName, bool ipv6, bool strict);
    JUnifiedAddressSource(const JUnifiedAddressSource&) = delete;
    JUnifiedAddressSource& operator=(const JUnifiedAddressSource&) = delete;

    void start(jscheduler::IScheduler& scheduler, std::weak_ptr<IAddressTarget> target) override;
    void cancel() override;

    // The address's answer, on the scheduler thread.
    void onAddressResolved(jscheduler::Ipv4Address ipv4, jscheduler::Ipv6Address ipv6) override;
    void onAddressResolveFailed(const QvResult& result) override;

private:
    // Asks the address and waits for its answer.
    void _resolve(jscheduler::IScheduler& scheduler);
    // Tell the target (when it is still there) and end the start.
    void _deliverIpv4(jscheduler::Ipv4Address address);
    void _deliverIpv6(const jscheduler::Ipv6Address& address);
    void _fail(const QvResult& result);

    const std::shared_ptr<JAddress> _address;
    const bool _byName;
    const bool _ipv6;
    const bool _strict;
    std::weak_ptr<IAddressTarget> _target;
    // The current start waits for the address's answer.
    bool _waitingForAnswer = false;
};

} // namespace sockets::jinet
