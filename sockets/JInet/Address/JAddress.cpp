/*
 * Shares one resolver lookup among all requesters of a server address. resolve queues a notifier
 * per requester under _lock, registers it as a triggered task on the requester's scheduler, and
 * starts a lookup only when none runs. The resolver's answer records the first addresses, takes
 * the whole waiting list under the lock and completes each notifier after releasing it. The
 * destructor completes any notifiers still waiting.
 */
#include "sockets/JInet/Address/JAddress.h"

#include <new>

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Address/IAddressResolver.h"
#include "sockets/JInet/Address/JAddressResolveNotifier.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

using jscheduler::Ipv4Address;
using jscheduler::Ipv6Address;
using jscheduler::JDnsUtil;

JAddress::JAddress(std::shared_ptr<IAddressResolver> resolver, const QvString& hostName, Ipv4Address initialIpv4,
                   const Ipv6Address& initialIpv6)
    : _resolver(std::move(resolver)), _hostName(hostName), _initialIpv4(initialIpv4), _initialIpv6(initialIpv6)
{
}

// A zero IPv4 and a zero IPv6 address make each notifier report the eEnd result as a failure.
JAddress::~JAddress()
{
    // Nobody else can reach this object any more: no lock needed.
    _complete(_waitingNotifiers, 0, Ipv6Address{},
              QvResult::makeError(QvError::eEnd, u"Address resolution did not complete", QV_LOCATION));
}

QvResult JAddress::resolve(jscheduler::IScheduler& scheduler, std::weak_ptr<IAddressResolvedCallback> listener)
{
    // This is checked before any notifier exists, so the listener is not told of this failure.
    if (!_resolver) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);

    std::shared_ptr<ResolveNotifier> notifier;
    try
    {
        // Without a notifier the allocation failure cannot travel through the scheduler, so the
        // listener hears it directly, on the calling thread.
        notifier = std::make_shared<ResolveNotifier>(listener);
    }
    catch (const std::bad_alloc&)
    {
        const QvResult failure = QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
        if (const std::shared_ptr<IAddressResolvedCallback> receiver = listener.lock())
            receiver->onAddressResolveFailed(failure);
        return failure;
    }

    // The notifier waits before the lookup starts: a resolver that fails at once
    // answers from inside its resolve, and that answer must find it.
    bool startLookup = false;
    {
        QvCriticalSectionLock guard(_lock);
        _waitingNotifiers.push_back(notifier);
        // Only the first requester while no lookup runs starts one. Two resolve calls before the
        // answer give one resolver call and two notifiers.
        startLookup = !_resolving;
        _resolving = true;
    }
    scheduler.addTriggeredTask(notifier, notifier->getTrigger());
    // Outside the lock: the resolver may answer on this thread.
    if (startLookup) _resolver->resolve(_hostName, weak_from_this());
    return QvResult(QvError::eNoError);
}

QvString JAddress::getHostOrAddress() const
{
    if (_hostName.getLength() != 0)
    {
        QvString lowered(_hostName);
        // If lower-casing fails, the IPv4 text is returned instead.
        if (lowered.toLower().succeeded()) return lowered;
    }
    return JDnsUtil::ipv4ToString(_initialIpv4);
}

QvString JAddress::toString() const
{
    if (_hostName.getLength() == 0) return JDnsUtil::ipv4ToString(_initialIpv4);

    QvString text;
    QvCriticalSectionLock guard(_lock);
    // Resolved addresses win over the initial one. An unresolved address with only an initial IPv6
    // address prints the bare host name.
    const bool hasIpv6 = !jscheduler::isZeroIpv6(_resolvedIpv6);
    if (_resolved && _resolvedIpv4 != 0 && !hasIpv6)
        text.format(u"%s(%s<resolved>)", _hostName.getText(), JDnsUtil::ipv4ToString(_resolvedIpv4).getText());
    else if (_resolved && _resolvedIpv4 != 0)
        text.format(u"%s(%s, %s<resolved>)", _hostName.getText(), JDnsUtil::ipv4ToString(_resolvedIpv4).getText(),
                    JDnsUtil::ipv6ToString(_resolvedIpv6).getText());
    else if (_resolved && hasIpv6)
        text.format(u"%s(%s<resolved>)", _hostName.getText(), JDnsUtil::ipv6ToString(_resolvedIpv6).getText());
    else if (_initialIpv4 != 0)
        text.format(u"%s(%s<initial>)", _hostName.getText(), JDnsUtil::ipv4ToString(_initialIpv4).getText());
    else
        text = _hostName;
    return text;
}

void JAddress::onResolved(const QvString& host, const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    const Ipv4Address firstIpv4 = ipv4.empty() ? 0 : ipv4.front();
    const Ipv6Address firstIpv6 = ipv6.empty() ? Ipv6Address{} : ipv6.front();
    // An answer without addresses must not reach the requesters as a success.
    QvResult result;
    // When any address was found, the result stays default-constructed; ResolveNotifier::run looks
    // at it only when both addresses are zero.
    if (ipv4.empty() && ipv6.empty())
    {
        QvString text;
        text.format(u"No IP addresses found for \"%s\"", host.getText());
        result = QvResult::makeError(QvNetworkError::eUnknownHost, text.getText(), QV_LOCATION);
    }

    NotifierList notifiers;
    {
        QvCriticalSectionLock guard(_lock);
        // Cleared so the next resolve starts a new lookup instead of reusing this answer.
        _resolving = false;
        // Each family is stored only when the lookup returned it, so an answer lacking a family
        // keeps that family's earlier resolved value.
        if (!ipv4.empty())
        {
            _resolvedIpv4 = firstIpv4;
            _resolved = true;
        }
        if (!ipv6.empty())
        {
            _resolvedIpv6 = firstIpv6;
            _resolved = true;
        }
        // Swapping empties the waiting list under the lock. A resolve arriving meanwhile queues on
        // the fresh list and starts its own lookup.
        notifiers.swap(_waitingNotifiers);
    }
    _complete(notifiers, firstIpv4, firstIpv6, result);
}

void JAddress::onResolveFailed(const QvString&, const QvResult& result)
{
    const QvResult failure = QvResult::errorReturned(result, QV_LOCATION);
    NotifierList notifiers;
    {
        QvCriticalSectionLock guard(_lock);
        _resolving = false;
        notifiers.swap(_waitingNotifiers);
    }
    // Zero addresses make every waiting requester get onAddressResolveFailed. Addresses resolved
    // by earlier answers are kept.
    _complete(notifiers, 0, Ipv6Address{}, QvResult::errorReturned(failure, QV_LOCATION));
}

void JAddress::_complete(const NotifierList& notifiers, Ipv4Address ipv4, const Ipv6Address& ipv6,
                         const QvResult& result)
{
    for (const std::shared_ptr<ResolveNotifier>& notifier : notifiers) notifier->complete(ipv4, ipv6, result);
}

} // namespace sockets::jinet
