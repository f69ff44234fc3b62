/*
 * Makes a new shared queues provider on request and looks up the one held by this factory's
 * process-wide singleton container.
 */
#include "comm/queues/QueuesProviderFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/provider/SingletonContainer.h"

namespace comm::queues {

int32 QueuesProviderFactory::newProvider(std::shared_ptr<SharedQueuesProvider>& out)
{
    out = collect::makeSharedNoThrow<SharedQueuesProvider>();
    // A null result from the no-throw make is answered with 2004 instead of an exception, and out
    // is left null.
    return out ? 2000 : 2004;
}

int32 QueuesProviderFactory::currentProvider(std::shared_ptr<SharedQueuesProvider>& out)
{
    return provider::SingletonContainer<QueuesProviderFactory>::global().current(out);
}

} // namespace comm::queues
