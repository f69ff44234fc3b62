/*
 * Makes the provider with one statistics collection shared by the thread factory, which reports
 * into it, and by the provider, which aggregates it.
 */
#include "comm/app/thread/PooledThreadingProviderFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/provider/SingletonContainer.h"

namespace comm::app::thread {

int32 PooledThreadingProviderFactory::newProvider(std::shared_ptr<PooledThreadingProvider>& out)
{
    const auto collection = collect::makeSharedNoThrow<ThreadingStatsCollection>(u"MonotonicStatsCollection");
    if (!collection)
        return 2004;
    const auto factory = collect::makeSharedNoThrow<PooledLogicalThreadFactory>(collection);
    if (!factory)
        return 2004;
    out = collect::makeSharedNoThrow<PooledThreadingProvider>(factory, collection, u"/threads/");
    // The provider's constructor cannot report a failed pool allocation, so the pool is checked
    // here as well.
    return out && out->pool() ? 2000 : 2004;
}

int32 PooledThreadingProviderFactory::currentProvider(std::shared_ptr<PooledThreadingProvider>& out)
{
    // Reads the provider held for this factory type by the global singleton container.
    return provider::SingletonContainer<PooledThreadingProviderFactory>::global().current(out);
}

} // namespace comm::app::thread
