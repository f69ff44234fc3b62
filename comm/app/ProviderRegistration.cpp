/*
 * Registers six provider factories with SingletonContainer::registerGlobal, one call each, in the
 * order time, queues, execution, scheduling, pooled threading and asynchronous io.
 */
#include "comm/app/ProviderRegistration.h"

#include "comm/app/thread/PooledThreadingProviderFactory.h"
#include "comm/io/async/DisabledAsyncProviderFactory.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/schedule/thread/SchedulingProviderFactory.h"
#include "comm/thread/ExecutionProviderFactory.h"
#include "comm/time/provider/TimeProviderFactory.h"

namespace comm {

void registerProviderFactories()
{
    provider::SingletonContainer<time::TimeProviderFactory>::registerGlobal();
    provider::SingletonContainer<queues::QueuesProviderFactory>::registerGlobal();
    provider::SingletonContainer<thread::ExecutionProviderFactory>::registerGlobal();
    provider::SingletonContainer<schedule::thread::SchedulingProviderFactory>::registerGlobal();
    provider::SingletonContainer<app::thread::PooledThreadingProviderFactory>::registerGlobal();
    // The asynchronous io slot is filled by the disabled factory.
    provider::SingletonContainer<io::async::DisabledAsyncProviderFactory>::registerGlobal();
}

} // namespace comm
