/*
 * Registers the global containers of the time, queues and execution factories with the runtime's
 * initialiser.
 */
#include "comm/provider/ProviderRegistration.h"

#include "comm/provider/SingletonContainer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/thread/ExecutionProviderFactory.h"
#include "comm/time/provider/TimeProviderFactory.h"

namespace comm {

void registerProviderFactories()
{
    // This only registers; each container opens when the runtime runs its initialiser.
    provider::SingletonContainer<time::TimeProviderFactory>::registerGlobal();
    provider::SingletonContainer<queues::QueuesProviderFactory>::registerGlobal();
    provider::SingletonContainer<thread::ExecutionProviderFactory>::registerGlobal();
}

} // namespace comm
