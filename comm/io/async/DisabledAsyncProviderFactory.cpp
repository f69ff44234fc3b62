/*
 * Makes the disabled provider on demand and forwards the free functions' requests to whichever
 * provider the process-wide container currently holds.
 */
#include "comm/io/async/DisabledAsyncProviderFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/thread/SuccessCode.h"

namespace comm::io::async {

int32 DisabledAsyncProviderFactory::newProvider(std::shared_ptr<DisabledAsyncProvider>& out)
{
    out = collect::makeSharedNoThrow<DisabledAsyncProvider>();
    // An empty result is reported as 2004.
    return out ? 2000 : 2004;
}

int32 DisabledAsyncProviderFactory::currentProvider(std::shared_ptr<DisabledAsyncProvider>& out)
{
    return provider::SingletonContainer<DisabledAsyncProviderFactory>::global().current(out);
}

int32 newDeviceId(int64& out)
{
    std::shared_ptr<DisabledAsyncProvider> provider;
    const int32 current = DisabledAsyncProviderFactory::currentProvider(provider);
    // Codes above 2000 are lookup failures and are returned as they are.
    if (current > 2000)
        return current;
    return comm::thread::successAs2000(provider->newDeviceId(out));
}

int32 openChannel(const ChannelSpecification& specification, std::shared_ptr<IAsyncChannel>& out)
{
    // out is cleared before the lookup, so a failed lookup also leaves no channel.
    out.reset();
    std::shared_ptr<DisabledAsyncProvider> provider;
    const int32 current = DisabledAsyncProviderFactory::currentProvider(provider);
    if (current > 2000)
        return current;
    return comm::thread::successAs2000(provider->openChannel(specification, out));
}

} // namespace comm::io::async
