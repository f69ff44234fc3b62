/*
 * Builds the scheduling provider on top of whichever thread-pool execution provider is current,
 * and reads back the process-wide provider from the global singleton container.
 */
#include "comm/schedule/thread/SchedulingProviderFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/thread/ExecutionProviderFactory.h"

namespace comm::schedule::thread {

int32 SchedulingProviderFactory::newProvider(std::shared_ptr<PooledSchedulingProvider>& out)
{
    std::shared_ptr<comm::thread::ThreadPoolProvider> execution;
    // A code above 2000 is the execution side's failure; it is returned unchanged and out is left
    // untouched.
    const int32 current = comm::thread::ExecutionProviderFactory::currentProvider(execution);
    if (current > 2000)
        return current;
    out = collect::makeSharedNoThrow<PooledSchedulingProvider>(std::move(execution));
    // The no-throw make yields null when construction fails, which becomes 2004.
    return out ? 2000 : 2004;
}

int32 SchedulingProviderFactory::currentProvider(std::shared_ptr<PooledSchedulingProvider>& out)
{
    return provider::SingletonContainer<SchedulingProviderFactory>::global().current(out);
}

} // namespace comm::schedule::thread
