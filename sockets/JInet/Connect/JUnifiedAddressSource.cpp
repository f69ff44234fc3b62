/*
 * Picks one address to connect to from a JAddress's host name and initial IPv4 and IPv6 addresses,
 * steered by the byName, ipv6 and strict options. The choice is made at once in start, or start
 * asks the address to resolve and onAddressResolved or onAddressResolveFailed decides later.
 * _waitingForAnswer ties such an answer to the current start, and start and cancel both clear it.
 * Every outcome goes through _deliverIpv4, _deliverIpv6 or _fail, which lock the weak target and
 * do nothing once it is gone.
 */
#include "sockets/JInet/Connect/JUnifiedAddressSource.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/IAddressTarget.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

using jscheduler::Ipv4Address;
using jscheduler::Ipv6Address;
using jscheduler::isZeroIpv6;
using jscheduler::JDnsUtil;

JUnifiedAddressSource::JUnifiedAddressSource(std::shared_ptr<JAddress> address, bool byName, bool ipv6, bool strict)
    : _address(std::move(address)), _byName(byName), _ipv6(ipv6), _strict(strict)
{
}

void JUnifiedAddressSource::start(jscheduler::IScheduler& scheduler, std::weak_ptr<IAddressTarget> target)
{
    _target = std::move(target);
    _waitingForAnswer = false;
    // With no target left there is no one to tell, so no outcome is produced at all.
    if (_target.expired()) return;
    if (!_address) {
        _fail(QvResult::makeError(QvError::eNullPointer, u"No target address", QV_LOCATION));
        return;
    }

    const Ipv4Address initialIpv4 = _address->getInitialIpv4Address();
    const Ipv6Address& initialIpv6 = _address->getInitialIpv6Address();
    const bool hasName = _address->getHostName().getLength() != 0;
    const bool hasIpv4 = initialIpv4 != 0;
    const bool hasIpv6 = !isZeroIpv6(initialIpv6);

    // Example: byName and ipv6, not strict, no host name, initial IPv4 only: the checks fall
    // through to the NAT64 form of that IPv4 address.
    if (_byName) {
        if (hasName)
            _resolve(scheduler);
        else if (_strict)
            _fail(QvResult::makeError(QvError::eNotFound, u"Missing hostname", QV_LOCATION));
        else if (_ipv6 && hasIpv6)
            _deliverIpv6(initialIpv6);
        else if (_ipv6 && hasIpv4)
            _deliverIpv6(JDnsUtil::makeNat64Address(initialIpv4));
        else if (_ipv6)
            _fail(QvResult::makeError(QvError::eNotFound, u"Missing IPv6 address", QV_LOCATION));
        else if (hasIpv4)
            _deliverIpv4(initialIpv4);
        else
            _fail(QvResult::makeError(QvError::eNotFound, u"Missing IPv4 address", QV_LOCATION));
    } else if (_ipv6) {
        // Strict prefers the NAT64 form of the initial IPv4 over resolving the name; not strict
        // tries the name first and NAT64 only after it.
        if (hasIpv6)
            _deliverIpv6(initialIpv6);
        else if (_strict && hasIpv4)
            _deliverIpv6(JDnsUtil::makeNat64Address(initialIpv4));
        else if (_strict)
            _fail(QvResult::makeError(QvError::eNotFound, u"Missing IPv6 address", QV_LOCATION));
        else if (hasName)
            _resolve(scheduler);
        else if (hasIpv4)
            _deliverIpv6(JDnsUtil::makeNat64Address(initialIpv4));
        else
            _fail(QvResult::makeError(QvError::eNotFound, u"Cannot obtain an IPv6 address", QV_LOCATION));
    } else {
        // Only the literal IPv4 path: the name is resolved only when there is no initial IPv4 and
        // strict is off.
        if (hasIpv4)
            _deliverIpv4(initialIpv4);
        else if (_strict)
            _fail(QvResult::makeError(QvError::eNotFound, u"Missing IPv4 address", QV_LOCATION));
        else if (!hasName)
            _fail(QvResult::makeError(QvError::eNotFound, u"Missing hostname", QV_LOCATION));
        else
            _resolve(scheduler);
    }
}

void JUnifiedAddressSource::cancel()
{
    _target.reset();
    _waitingForAnswer = false;
}

void JUnifiedAddressSource::onAddressResolved(Ipv4Address ipv4, Ipv6Address ipv6)
{
    // An answer after cancel, a new start or an earlier answer is dropped; clearing the flag first
    // makes a repeated answer a no-op.
    if (!_waitingForAnswer) return;
    _waitingForAnswer = false;
    // A resolved answer without IPv6 falls back to the NAT64 form of the resolved IPv4, unless
    // strict.
    if (_ipv6) {
        if (!isZeroIpv6(ipv6))
            _deliverIpv6(ipv6);
        else if (_strict)
            _fail(QvResult::makeError(QvError::eBadProtocol, u"IPv6 address not available", QV_LOCATION));
        else
            _deliverIpv6(JDnsUtil::makeNat64Address(ipv4));
        return;
    }
    // In IPv4 mode an empty answer falls back to the initial IPv4 address when not strict.
    const Ipv4Address initialIpv4 = _address->getInitialIpv4Address();
    if (ipv4 != 0)
        _deliverIpv4(ipv4);
    else if (initialIpv4 != 0 && !_strict)
        _deliverIpv4(initialIpv4);
    else
        _fail(QvResult::makeError(QvError::eBadProtocol, u"IPv4 address not available", QV_LOCATION));
}

void JUnifiedAddressSource::onAddressResolveFailed(const QvResult& result)
{
    if (!_waitingForAnswer) return;
    _waitingForAnswer = false;
    const Ipv4Address initialIpv4 = _address->getInitialIpv4Address();
    const Ipv6Address& initialIpv6 = _address->getInitialIpv6Address();
    // Fallback order when not strict: initial IPv6, then NAT64 of the initial IPv4 (ipv6 mode), or
    // the initial IPv4 (IPv4 mode); otherwise the resolver's own result is passed on.
    if (!_strict && _ipv6 && !isZeroIpv6(initialIpv6))
        _deliverIpv6(initialIpv6);
    else if (!_strict && _ipv6 && initialIpv4 != 0)
        _deliverIpv6(JDnsUtil::makeNat64Address(initialIpv4));
    else if (!_strict && !_ipv6 && initialIpv4 != 0)
        _deliverIpv4(initialIpv4);
    else
        _fail(QvResult::errorReturned(result, QV_LOCATION));
}

void JUnifiedAddressSource::_resolve(jscheduler::IScheduler& scheduler)
{
    // Set before the call, so an answer given from inside resolve is still accepted.
    _waitingForAnswer = true;
    // weak_from_this needs the source to be owned by a std::shared_ptr; the address then answers
    // only while the source lives.
    const QvResult asked = _address->resolve(scheduler, weak_from_this());
    // A refusal that the address did not answer itself (no resolver) ends the wait here.
    if (asked.failed()) onAddressResolveFailed(asked);
}

void JUnifiedAddressSource::_deliverIpv4(Ipv4Address address)
{
    if (const std::shared_ptr<IAddressTarget> target = _target.lock()) target->ipv4Address(address);
}

void JUnifiedAddressSource::_deliverIpv6(const Ipv6Address& address)
{
    if (const std::shared_ptr<IAddressTarget> target = _target.lock()) target->ipv6Address(address);
}

void JUnifiedAddressSource::_fail(const QvResult& result)
{
    if (const std::shared_ptr<IAddressTarget> target = _target.lock()) target->addressFailed(result);
}

} // namespace sockets::jinet
