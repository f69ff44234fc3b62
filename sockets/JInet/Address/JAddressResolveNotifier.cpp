/*
 * Moves one lookup answer from the resolver's thread to the requester's scheduler. complete stores
 * the answer under _answerLock and fires the trigger. run, once the scheduler runs the task,
 * copies the answer out under the same lock and calls the listener outside it.
 */
#include "sockets/JInet/Address/JAddressResolveNotifier.h"

namespace sockets::jinet {

JAddress::ResolveNotifier::ResolveNotifier(std::weak_ptr<IAddressResolvedCallback> listener)
    : JTriggeredTaskBase(u"JAddressResolveNotifier", true), _listener(std::move(listener))
{
}

void JAddress::ResolveNotifier::complete(jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address& ipv6,
                                         const QvResult& result)
{
    {
        std::lock_guard guard(_answerLock);
        _ipv4 = ipv4;
        _ipv6 = ipv6;
        _result = result;
    }
    // The answer comes on the resolver's pool thread: the loop must not wait out its time-out.
    fire();
}

void JAddress::ResolveNotifier::run(jscheduler::IScheduler&)
{
    const std::shared_ptr<IAddressResolvedCallback> listener = _listener.lock();
    // If the listener is gone by then, the answer is dropped silently.
    if (!listener) return;
    jscheduler::Ipv4Address ipv4 = 0;
    jscheduler::Ipv6Address ipv6{};
    QvResult result;
    {
        std::lock_guard guard(_answerLock);
        ipv4 = _ipv4;
        ipv6 = _ipv6;
        result = _result;
    }
    // Any nonzero address counts as success, even when the result holds an error. For example, an
    // IPv6-only answer gives onAddressResolved(0, ipv6).
    if (ipv4 != 0)
        listener->onAddressResolved(ipv4, ipv6);
    else if (!jscheduler::isZeroIpv6(ipv6))
        listener->onAddressResolved(0, ipv6);
    else
        listener->onAddressResolveFailed(result);
}

} // namespace sockets::jinet
