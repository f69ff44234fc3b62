/*
 * Builds a new ThreadPoolProvider initialised with a thread factory named "ExecutionProvider", and
 * reads the current provider from the global singleton container.
 */
#include "comm/thread/ExecutionProviderFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/thread/QvThreadFactory.h"

namespace comm::thread {

int32 ExecutionProviderFactory::newProvider(std::shared_ptr<ThreadPoolProvider>& out)
{
    const auto factory = collect::makeSharedNoThrow<QvThreadFactory>(u"ExecutionProvider");
    if (!factory)
        return 2004;
    out = collect::makeSharedNoThrow<ThreadPoolProvider>();
    if (!out)
        return 2004;
    // Init's answer is returned as is; out is already set even when init fails.
    return out->init(factory, nullptr);
}

int32 ExecutionProviderFactory::currentProvider(std::shared_ptr<ThreadPoolProvider>& out)
{
    return provider::SingletonContainer<ExecutionProviderFactory>::global().current(out);
}

} // namespace comm::thread
