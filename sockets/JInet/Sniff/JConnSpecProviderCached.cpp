/*
 * Bridges the record store to one connection listener. _answer remembers the listener and whether
 * a host-name record was asked for, then registers with the store. onSpecRecorded later checks the
 * record's port and passes the record, or a copy with byDnsName set, to that listener. cancel
 * forgets the listener and withdraws the store's wait.
 */
#include "sockets/JInet/Sniff/JConnSpecProviderCached.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JConnSpecProviderCached::JConnSpecProviderCached(std::shared_ptr<IJInetProtocol> protocol)
    : JConnSpecProviderSimple(std::move(protocol))
{
}

void JConnSpecProviderCached::_answer(jscheduler::IScheduler& scheduler,
                                      const std::shared_ptr<IConnectionSpecListener>& listener, bool byDnsName)
{
    // A null listener is ignored and nothing is registered.
    if (!listener) return;
    const std::shared_ptr<IConnectionSpecStore>& store = _getSpecStore();
    if (!store) {
        listener->specFailed(QvResult::makeError(QvError::eNotInitialized, u"No connection spec store", QV_LOCATION));
        return;
    }
    bool replaced = false;
    {
        std::lock_guard guard(_lock);
        // A live previous listener means an earlier wait of this provider may still be pending in
        // the store.
        replaced = !_listener.expired();
        _listener = listener;
        _byDnsName = byDnsName;
    }
    // The store would serve an earlier wait of this provider too: one answer per listener.
    if (replaced) store->cancelAcquire(_getProtocol(), *this);
    // This call may call onSpecRecorded before it returns when the store already has a record; the
    // new listener is set beforehand, so it is the one answered.
    store->acquireSpec(scheduler, _getProtocol(), shared_from_this());
}

void JConnSpecProviderCached::cancel(jscheduler::IScheduler&, const IConnectionSpecListener& listener)
{
    {
        std::lock_guard guard(_lock);
        const std::shared_ptr<IConnectionSpecListener> current = _listener.lock();
        // Only the current listener may cancel; a listener already replaced by a later acquire
        // leaves the new wait alone.
        if (current.get() != &listener) return;
        _listener.reset();
    }
    if (const std::shared_ptr<IConnectionSpecStore>& store = _getSpecStore()) {
        store->cancelAcquire(_getProtocol(), *this);
    }
}

void JConnSpecProviderCached::onSpecRecorded(const std::shared_ptr<JConnectionSpec>& spec)
{
    std::shared_ptr<IConnectionSpecListener> listener;
    bool byDnsName = false;
    {
        std::lock_guard guard(_lock);
        // Read under the lock but called outside it, so a listener that calls acquire or cancel
        // from specAcquired does not block on this mutex.
        listener = _listener.lock();
        byDnsName = _byDnsName;
    }
    // A listener gone or cancelled by now gets nothing.
    if (!listener || !spec) return;
    if (_hasPort(spec->targetPort)) {
        // The store's record stays as stored: a record changed for the listener is a copy.
        if (byDnsName && !spec->byDnsName) {
            auto copy = std::make_shared<JConnectionSpec>(*spec);
            copy->byDnsName = true;
            listener->specAcquired(copy);
            return;
        }
        listener->specAcquired(spec);
    } else {
        // For example, a record for port 8080 with ports {443} is refused.
        listener->specFailed(QvResult::makeError(QvError::eNotFound, u"No ConnSpec for port", QV_LOCATION));
    }
}

} // namespace sockets::jinet
