/*
 * Stands in for the address resolver service in tests. resolve only records the host and a weak
 * reference to the callback, counting each call under the mutex, and answer or fail later deliver
 * a result to the latest callback on whichever thread calls them. With setFailAtOnce(true),
 * resolve reports failure to the callback before it returns.
 */
#include "tests/sockets/JInet/Address/FakeAddressResolver.h"

#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet::test {

int32 FakeAddressResolver::getServiceId() const
{
    return JInetServiceId::eAddressResolver;
}

void FakeAddressResolver::resolve(const QvString& host, std::weak_ptr<IAddressResolverCallback> callback)
{
    // The flag is read under the lock but the callback is invoked after the lock is released, so a
    // callback that calls back into the fake does not block on the non-recursive mutex.
    bool failAtOnce = false;
    {
        std::lock_guard guard(_lock);
        ++_lookups;
        _lastHost = host;
        _lastCallback = callback;
        failAtOnce = _failAtOnce;
    }
    if (!failAtOnce) return;
    if (const std::shared_ptr<IAddressResolverCallback> receiver = callback.lock())
        receiver->onResolveFailed(host, QvResult(QvError::eNoMemory, u"Could not queue the lookup"));
}

void FakeAddressResolver::setFailAtOnce(bool failAtOnce)
{
    std::lock_guard guard(_lock);
    _failAtOnce = failAtOnce;
}

int FakeAddressResolver::lookups() const
{
    std::lock_guard guard(_lock);
    return _lookups;
}

QvString FakeAddressResolver::lastHost() const
{
    std::lock_guard guard(_lock);
    return _lastHost;
}

void FakeAddressResolver::answer(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    if (const std::shared_ptr<IAddressResolverCallback> callback = _latestCallback())
        callback->onResolved(lastHost(), ipv4, ipv6);
}

void FakeAddressResolver::fail(const QvResult& result)
{
    if (const std::shared_ptr<IAddressResolverCallback> callback = _latestCallback())
        callback->onResolveFailed(lastHost(), result);
}

std::shared_ptr<IAddressResolverCallback> FakeAddressResolver::_latestCallback()
{
    std::lock_guard guard(_lock);
    return _lastCallback.lock();
}

} // namespace sockets::jinet::test
