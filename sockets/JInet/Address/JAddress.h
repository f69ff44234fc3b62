#pragma once
// A server address: a host name with optional initial IPv4 and IPv6 addresses,
// resolved on demand through the instance's address resolver service. Requests
// made while a lookup runs share it; each requester gets the answer on its own
// scheduler thread, never on the resolver's. Shared between the requesters'
// scheduler threads and the resolver's threads; hold it in a std::shared_ptr (the
// resolver reaches it through a weak reference).

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JInet/Address/IAddressResolverCallback.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class IAddressResolvedCallback;
class IAddressResolver;

class JAddress final : public IAddressResolverCallback, public std::enable_shared_from_this<JAddress>
{
public:
    // The host name may be empty (then the initial IPv4 address stands for it);
    // 0 and the zero address mean "no initial address".
    JAddress(std::shared_ptr<IAddressResolver> resolver, const QvString& hostName,
             jscheduler::Ipv4Address initialIpv4, const jscheduler::Ipv6Address& initialIpv6);
    // Requesters still waiting get eEnd (2014) "Address resolution did not complete"
    // on their schedulers.
    ~JAddress() override;
    JAddress(const JAddress&) = delete;
    JAddress& operator=(const JAddress&) = delete;

    // Call on the scheduler's thread. The listener gets the answer of the lookup
    // that runs now, or of a new one when none runs (a finished lookup is not reused),
    // through a task triggered on that scheduler. eNoError; eNullPointer without a
    // resolver; eNoMemory "Allocation failure" (also told to the listener).
    QvResult resolve(jscheduler::IScheduler& scheduler, std::weak_ptr<IAddressResolvedCallback> listener);

    const QvString& getHostName() const { return _hostName; }
    // The host name in lower case; without one, the text of the initial IPv4 address.
    QvString getHostOrAddress() const;
    jscheduler::Ipv4Address getInitialIpv4Address() const { return _initialIpv4; }
    const jscheduler::Ipv6Address& getInitialIpv6Address() const { return _initialIpv6; }
    // "gw(10.1.2.3<resolved>)", "gw(10.1.2.3, ::1<resolved>)", "gw(10.1.2.3<initial>)",
    // "gw"; without a host name the initial IPv4 text.
    QvString toString() const;

    // The resolver's answers, on its threads.
    void onResolved(const QvString& host, const jscheduler::Ipv4List& ipv4,
                    const jscheduler::Ipv6List& ipv6) override;
    void onResolveFailed(const QvString& host, const QvResult& result) override;

private:
    class ResolveNotifier;
    using NotifierList = std::vector<std::shared_ptr<ResolveNotifier>>;

    // Answers every waiting requester; the list is taken under the lock.
    static void _complete(const NotifierList& notifiers, jscheduler::Ipv4Address ipv4,
                          const jscheduler::Ipv6Address& ipv6, const QvResult& result);

    const std::shared_ptr<IAddressResolver> _resolver;
    const QvString _hostName;
    const jscheduler::Ipv4Address _initialIpv4;
    const jscheduler::Ipv6Address _initialIpv6;
    mutable QvCriticalSection _lock;
    // Guarded by _lock:
    jscheduler::Ipv4Address _resolvedIpv4 = 0;
    jscheduler::Ipv6Address _resolvedIpv6{};
    bool _resolved = false;
    bool _resolving = false;
    NotifierList _waitingNotifiers;
};

} // namespace sockets::jinet
