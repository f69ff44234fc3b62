#include "comm/time/PlatformTime.h"

#include <atomic>

#include "comm/time/TimeScale.h"
#include "runtime/Shared/Time/QvTime.h"

namespace comm::time {

namespace {

thread_local std::shared_ptr<ITimeProvider> threadProvider;

std::atomic<std::shared_ptr<ITimeProvider>>& processProvider()
{
    static std::atomic<std::shared_ptr<ITimeProvider>> provider;
    return provider;
}

// Whether a process-wide provider was ever installed: loading the shared
// pointer takes its lock, which the common case (none installed) need not pay
// on every reading of the time.
std::atomic<bool> processProviderInstalled{false};

} // namespace

int64 nowMicroseconds()
{
    if (threadProvider) return threadProvider->now();
    if (processProviderInstalled.load(std::memory_order_acquire)) {
        if (const auto provider = processProvider().load()) return provider->now();
    }
    return static_cast<int64>(QvTime::getEpochMicroseconds());
}

int64 nowMilliseconds()
{
    return TimeScale::fromMicroseconds(nowMicroseconds(), TimeScale::kMilliseconds);
}

int64 nowSeconds()
{
    return TimeScale::fromMicroseconds(nowMicroseconds(), TimeScale::kSeconds);
}

std::shared_ptr<ITimeProvider> exchangeThreadTimeProvider(std::shared_ptr<ITimeProvider> provider)
{
    threadProvider.swap(provider);
    return provider;
}

std::shared_ptr<ITimeProvider> currentThreadTimeProvider()
{
    return threadProvider;
}

std::shared_ptr<ITimeProvider> exchangeProcessTimeProvider(std::shared_ptr<ITimeProvider> provider)
{
    // Set before the exchange and never cleared: a reader that may see a
    // provider always looks for one.
    if (provider) processProviderInstalled.store(true, std::memory_order_release);
    return processProvider().exchange(std::move(provider));
}

} // namespace comm::time
