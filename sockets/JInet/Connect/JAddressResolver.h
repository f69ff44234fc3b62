#pragma once
// Service 408: looks host names up with the system resolver on its own pool
// "AddressResolver" (no thread at start, at most 10, idle ones end after 30 s), so
// that no scheduler thread blocks. Lookups beyond ten wait in the pool's queue. The
// answer goes to the requester's weak callback on the pool thread; a requester gone
// by then hears nothing. Holds no state but the pool: resolve may be called from any
// thread.

#include <memory>

#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "sockets/JInet/Address/IAddressResolver.h"

namespace sockets::jinet {

class JAddressResolver final : public IAddressResolver
{
public:
    JAddressResolver();
    // Stops the pool and waits for its workers (a running lookup first ends).
    // When the last owner lets go on one of the pool's own workers (a lookup's
    // answer dropped the last address that held the resolver), the stop runs on
    // a thread of its own, which keeps the pool until that worker has returned.
    ~JAddressResolver() override;
    JAddressResolver(const JAddressResolver&) = delete;
    JAddressResolver& operator=(const JAddressResolver&) = delete;

    int32 getServiceId() const override;
    // Queues the lookup. When it cannot be queued (eNoMemory, or the pool's refusal),
    // the callback hears onResolveFailed at once, on the calling thread. A failed
    // lookup answers JDnsUtil's result with this resolver's location appended.
    void resolve(const QvString& host, std::weak_ptr<IAddressResolverCallback> callback) override;

private:
    class ResolverTask;

    std::shared_ptr<QvDynamicThreadPool> _pool;
};

} // namespace sockets::jinet
