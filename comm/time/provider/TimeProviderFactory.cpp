/*
 * Makes a time provider and installs it process-wide. On release it swaps the provider out, but
 * only while it is still the installed one. Both methods answer 2000 on success.
 */
#include "comm/time/provider/TimeProviderFactory.h"

#include "comm/provider/SingletonContainer.h"
#include "comm/time/PlatformTime.h"

namespace comm::time {

int32 TimeProviderFactory::newProvider(std::shared_ptr<TimeProvider>& out)
{
    const QvResult made = newTimeProvider(out);
    // A failure of newTimeProvider is answered as its code, and nothing is installed.
    if (made.failed())
        return made.getCode();
    // The provider this exchange returns, the one installed before, is dropped here.
    exchangeProcessTimeProvider(out);
    return 2000;
}

int32 TimeProviderFactory::deleteProvider(std::shared_ptr<TimeProvider> provider)
{
    // Only our own provider is taken out; one installed by other code stays.
    std::shared_ptr<ITimeProvider> installed = exchangeProcessTimeProvider(nullptr);
    if (installed != provider)
        exchangeProcessTimeProvider(std::move(installed));
    return 2000;
}

int32 TimeProviderFactory::currentProvider(std::shared_ptr<TimeProvider>& out)
{
    // The provider comes from the process-wide container's instance of this factory.
    return provider::SingletonContainer<TimeProviderFactory>::global().current(out);
}

} // namespace comm::time
