#pragma once
// Hands out the record store's last good record of its protocol: at once when the store
// has one, else the first one stored later, on the requester's scheduler. A record whose
// target port is not one of the provider's ports is refused with eNotFound (2008)
// "No ConnSpec for port". One listener at a time: each acquire replaces the last one.

#include <memory>
#include <mutex>

#include "sockets/JInet/Sniff/ISpecStoreListener.h"
#include "sockets/JInet/Sniff/JConnSpecProviderSimple.h"

namespace sockets::jinet {

class JConnSpecProviderCached final : public JConnSpecProviderSimple,
                                      public ISpecStoreListener,
                                      public std::enable_shared_from_this<JConnSpecProviderCached>
{
public:
    explicit JConnSpecProviderCached(std::shared_ptr<IJInetProtocol> protocol);

    void cancel(jscheduler::IScheduler& scheduler, const IConnectionSpecListener& listener) override;

    // From the store, on the requester's scheduler (or in acquire).
    void onSpecRecorded(const std::shared_ptr<JConnectionSpec>& spec) override;

protected:
    // Without a record store the listener gets eNotInitialized at once.
    void _answer(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener,
                 bool byDnsName) override;

private:
    std::mutex _lock;
    std::weak_ptr<IConnectionSpecListener> _listener; // guarded by _lock
    bool _byDnsName = false;                          // guarded by _lock: asked by the listener
};

} // namespace sockets::jinet
